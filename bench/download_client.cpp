// folvanta's own download code in a process of its own, so that its time and peak memory can be
// measured next to curl's: saves ADDRESS into FOLDER, trusting CA_FILE.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "download/save_file.h"
#include "platform/interrupt.h"
#include "site/site_client.h"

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
  const std::string result = folvanta::save_file(
      io, settings, {.address = argv[1], .referer = {}, .title = {}, .folder = argv[2]});
  io.write_line(result);
  // The high-water mark of resident memory since this program started, for the benchmark.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:"))
      io.write_line("peak-kib " + std::to_string(std::stol(line.substr(6))));
  }
  return result.starts_with("已保存到: ") ? 0 : 1;
}
