// Saving a file: folvanta's download code next to `curl -o` on loopback, in the same run, for
// throughput and for peak memory with a small and a large file; and what a connection of its own
// costs a download on a slow link.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "delay_proxy.h"
#include "memory_sampler.h"
#include "support/child_process.h"
#include "tls_identity.h"

namespace folvanta::bench {
namespace {

using namespace std::chrono_literals;
using testing::child_process;
using seconds = std::chrono::duration<double>;

constexpr std::size_t megabyte = 1024 * 1024;

// An HTTPS server on 127.0.0.1 with files of any size up to the largest, from memory, as a
// static file server sends them: with a length and an ETag.
class file_server {
 public:
  explicit file_server(std::size_t largest)
      : authority_(tls::make_authority({"IP:127.0.0.1", "DNS:localhost"})),
        content_(std::make_shared<std::string>(largest, '\0')),
        server_(authority_.server.certificate.get(), authority_.server.key.get()) {
    std::uint32_t seed = 1;
    for (char& byte : *content_) {
      seed = seed * 1664525u + 1013904223u;
      byte = static_cast<char>(seed >> 24);
    }
    server_.set_tcp_nodelay(true);
    server_.Get(R"(/file/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      const std::size_t size = std::min<std::size_t>(std::stoull(req.matches[1]), content_->size());
      std::string etag = std::to_string(size);  // quoted below: an ETag is a quoted string
      res.set_header("ETag", etag.insert(0, 1, '"').append(1, '"'));
      res.set_content_provider(
          size, "application/octet-stream",
          [content = content_](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(content->data() + offset, std::min<std::size_t>(length, 256 * 1024));
          });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~file_server() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  const tls::authority& authority() const { return authority_; }

 private:
  tls::authority authority_;
  std::shared_ptr<std::string> content_;
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

struct run_figures {
  double seconds = 0;
  double peak_mib = 0;
};

// The high-water mark of a process's resident memory since it started its program (VmHWM). The
// rusage of wait4 will not do here: a child started by posix_spawn shares this process's memory
// until it runs its program, and ru_maxrss counts that (the 100 MB the server serves from).
long peak_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return 0;
}

// Runs `command` to its end; its wall time and peak resident memory. A program that reports its
// own peak ("peak-kib N" as its last line, read when it is done) is taken at its word; any other
// is sampled when asked (the sampling takes CPU that a timed transfer would miss).
run_figures run(const std::vector<std::string>& command, bool sample_memory = false) {
  const auto start = std::chrono::steady_clock::now();
  child_process process(command, true);
  std::optional<memory_sampler> sampler;
  if (sample_memory) sampler.emplace(process.pid(), peak_kib, 500us);
  process.type("");
  const std::string output = process.read_all_output();
  long peak = sampler ? sampler->stop() : 0;
  if (process.wait() != 0) throw std::runtime_error(command.front() + " failed: " + output);
  const double took = seconds(std::chrono::steady_clock::now() - start).count();
  if (const std::size_t reported = output.rfind("peak-kib "); reported != std::string::npos) {
    peak = std::stol(output.substr(reported + 9));
  }
  return {took, static_cast<double>(peak) / 1024};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct series {
  std::vector<double> seconds, peak_mib;
  void add(const run_figures& figures) {
    seconds.push_back(figures.seconds);
    peak_mib.push_back(figures.peak_mib);
  }
};

void print_series(const char* name, const series& runs, std::size_t bytes) {
  const auto [low, high] = std::minmax_element(runs.seconds.begin(), runs.seconds.end());
  const double mb = static_cast<double>(bytes) / megabyte;
  std::printf("  %-28s %8.1f MB/s (%.1f – %.1f)   %7.1f ms   peak RSS %6.2f MiB (%.2f – %.2f)\n",
              name, mb / median(runs.seconds), mb / *high, mb / *low, 1000 * median(runs.seconds),
              median(runs.peak_mib), *std::min_element(runs.peak_mib.begin(), runs.peak_mib.end()),
              *std::max_element(runs.peak_mib.begin(), runs.peak_mib.end()));
}

// How long making `bytes` of a fresh file durable takes here: the part of folvanta's time that
// curl -o does not spend.
double fsync_seconds(const std::filesystem::path& folder, std::size_t bytes) {
  const std::filesystem::path file = folder / "fsync-probe";
  {
    std::ofstream out(file, std::ios::binary);
    const std::string block(megabyte, 'x');
    for (std::size_t written = 0; written < bytes; written += block.size()) out << block;
  }
  const int fd = ::open(file.c_str(), O_WRONLY);
  const auto start = std::chrono::steady_clock::now();
  ::fsync(fd);
  const double took = seconds(std::chrono::steady_clock::now() - start).count();
  ::close(fd);
  std::filesystem::remove(file);
  return took;
}

int run_all(int runs) {
  file_server server(100 * megabyte);
  const std::filesystem::path folder = std::filesystem::path(FOLVANTA_BENCH_WORK_DIR) / "downloads";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string ca_file = (folder.parent_path() / "download-bench-ca.pem").string();
  std::ofstream(ca_file) << tls::certificate_pem(*server.authority().ca.certificate);
  const std::string origin = "https://127.0.0.1:" + std::to_string(server.port());

  const auto folvanta = [&](std::size_t bytes) {
    const run_figures figures =
        run({FOLVANTA_BENCH_DOWNLOAD_CLIENT, origin + "/file/" + std::to_string(bytes),
             folder.string(), ca_file});
    std::filesystem::remove(folder / std::to_string(bytes));
    return figures;
  };
  const auto curl = [&](std::size_t bytes, bool sample_memory) {
    const run_figures figures =
        run({"/usr/bin/curl", "-s", "--fail", "--cacert", ca_file, "-o",
             (folder / "curl.out").string(), origin + "/file/" + std::to_string(bytes)},
            sample_memory);
    std::filesystem::remove(folder / "curl.out");
    return figures;
  };

  std::printf(
      "Loopback HTTPS, %d runs each, alternating (median MB/s, min – max; 1 MB = 2^20 B).\n"
      "Peak RSS: VmHWM, as folvanta reports it at its end; curl's sampled every 0.5 ms in runs\n"
      "of its own.\n",
      runs);
  for (const std::size_t bytes : {megabyte, 100 * megabyte}) {
    folvanta(bytes);  // warm the page cache and the loader
    curl(bytes, false);
    series ours, theirs;
    for (int i = 0; i < runs; ++i) {
      ours.add(folvanta(bytes));
      theirs.add(curl(bytes, false));
    }
    // curl's memory in runs of its own, so that sampling it slows no timed run.
    theirs.peak_mib.clear();
    for (int i = 0; i < runs; ++i) theirs.peak_mib.push_back(curl(bytes, true).peak_mib);
    std::printf("%zu MB file:\n", bytes / megabyte);
    print_series("folvanta (save_file)", ours, bytes);
    print_series("curl -o", theirs, bytes);
    std::printf("  %-28s %8.3f x curl\n", "throughput ratio (median)",
                median(theirs.seconds) / median(ours.seconds));
  }
  std::printf("fsync of a fresh 100 MB file here: %.1f ms (folvanta does it, curl -o does not)\n",
              1000 * fsync_seconds(folder, 100 * megabyte));

  // A connection of its own: what setting it up costs on a slow link, next to a book's transfer.
  delay_proxy proxy(FOLVANTA_BENCH_DOWNLOAD_PROXY_PORT, server.port());
  const std::string proxied =
      "https://127.0.0.1:" + std::to_string(FOLVANTA_BENCH_DOWNLOAD_PROXY_PORT) + "/file/";
  for (const double bits_per_second : {0.0, 20e6}) {
    proxy.shape(100ms, bits_per_second);
    child_process setup({"/usr/bin/curl", "-s", "--fail", "--cacert", ca_file, "-o", "/dev/null",
                         "-w", "%{time_connect} %{time_appconnect}", proxied + "1"},
                        true);
    setup.type("");
    double connect = 0, handshake = 0;
    std::sscanf(setup.read_all_output().c_str(), "%lf %lf", &connect, &handshake);
    setup.wait();
    const std::size_t book = 4415444;  // the sample site's 4.21 MB book
    const run_figures transfer = run(
        {FOLVANTA_BENCH_DOWNLOAD_CLIENT, proxied + std::to_string(book), folder.string(), ca_file});
    std::filesystem::remove(folder / std::to_string(book));
    std::printf(
        "RTT 100 ms%s: new connection (TCP + TLS) %.0f ms; a 4.21 MB book saved in %.0f ms "
        "(the connection is %.1f %% of it)\n",
        bits_per_second > 0 ? ", 20 Mbit/s" : "", 1000 * handshake, 1000 * transfer.seconds,
        100 * handshake / transfer.seconds);
  }
  std::filesystem::remove_all(folder);
  std::filesystem::remove(ca_file);
  return 0;
}

}  // namespace
}  // namespace folvanta::bench

int main(int argc, char** argv) {
  try {
    return folvanta::bench::run_all(argc > 1 ? std::max(1, std::atoi(argv[1])) : 5);
  } catch (const std::exception& error) {
    std::cerr << "download bench: " << error.what() << '\n';
    return 1;
  }
}
