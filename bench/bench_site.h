#pragma once
// The sample site as a process for the benchmarks that reach it through the delaying proxy: its
// origin is the proxy's, and its request log is kept in the benchmark's state folder.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace folvanta::bench {

inline std::string file_text(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class bench_site {
 public:
  // `log_name`: the request log's name in `state_dir`.
  bench_site(const std::string& state_dir, const std::string& log_name)
      : log_(state_dir + "/" + log_name),
        process_(
            {FOLVANTA_BENCH_SAMPLE_SITE, "--state-dir", state_dir, "--port",
             std::to_string(FOLVANTA_BENCH_SITE_PORT), "--origin", FOLVANTA_BENCH_ORIGIN, "--log",
             (std::filesystem::create_directories(state_dir), std::filesystem::remove(log_), log_)},
            false) {
    while (file_text(log_).find("listening on") == std::string::npos) {
      if (!process_.running()) throw std::runtime_error("the sample site did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~bench_site() { process_.terminate(); }
  // The GETs it has logged so far.
  std::size_t gets() const {
    const std::string log = file_text(log_);
    std::size_t count = 0;
    for (auto at = log.find(" GET "); at != log.npos; at = log.find(" GET ", at + 1)) ++count;
    return count;
  }
  bench_site(const bench_site&) = delete;
  bench_site& operator=(const bench_site&) = delete;

 private:
  std::string log_;
  testing::child_process process_;
};

// The catalogue's book ids, in its order.
inline std::vector<std::string> catalogue_ids() {
  std::istringstream lines(file_text(FOLVANTA_SOURCE_DIR "/sample-site/catalogue.txt"));
  std::vector<std::string> ids;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("book ")) ids.push_back(line.substr(5, line.find(' ', 5) - 5));
  }
  return ids;
}

}  // namespace folvanta::bench
