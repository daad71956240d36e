// folvanta's own download code in a process of its own, so that its time and peak memory can be
// measured next to curl's: saves ADDRESS into FOLDER, trusting CA_FILE.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "console/console.h"
#include "download/save_file.h"
#include "platform/interrupt.h"
#include "site/site_client.h"

namespace {

// The start line as the download screen writes it when the output is no terminal.
class start_line_only : public folvanta::download_observer {
 public:
  explicit start_line_only(folvanta::console& io) : io_(io) {}
  void started(std::string_view address) override {
    io_.write_line("正在下载: " + std::string(address));
  }
  void progressed(const folvanta::transfer_snapshot&) override {}
  void finished(const folvanta::transfer_snapshot&) override {}

 private:
  folvanta::console& io_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: folvanta-download-client ADDRESS FOLDER CA_FILE\n";
    return 2;
  }
  const folvanta::platform::interrupt_handling signals;
  const folvanta::site_libraries libraries;
  folvanta::console io(std::cin, std::cout, false);
  folvanta::site_settings settings;
  std::ifstream ca_file(argv[3], std::ios::binary);
  settings.ca_certificates.assign(std::istreambuf_iterator<char>(ca_file), {});
  start_line_only observer(io);
  const folvanta::save_result result = folvanta::save_file(
      settings, {.address = argv[1], .referer = {}, .title = {}, .folder = argv[2]}, observer);
  io.write_line(folvanta::result_line(result));
  // The high-water mark of resident memory since this program started, for the benchmark.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:"))
      io.write_line("peak-kib " + std::to_string(std::stol(line.substr(6))));
  }
  return result.ok() ? 0 : 1;
}
