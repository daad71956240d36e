#pragma once

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace folvanta::bench {

// Reads a memory figure of `pid` (in KiB, by `read`) every `interval` until stopped, keeping the
// largest it saw.
class memory_sampler {
 public:
  memory_sampler(pid_t pid, long (*read)(pid_t), std::chrono::microseconds interval)
      : thread_([this, pid, read, interval] {
          while (!stop_) {
            peak_ = std::max(peak_.load(), read(pid));
            std::this_thread::sleep_for(interval);
          }
        }) {}
  ~memory_sampler() { stop(); }
  memory_sampler(const memory_sampler&) = delete;
  memory_sampler& operator=(const memory_sampler&) = delete;

  long stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> peak_{0};
  std::thread thread_;
};

}  // namespace folvanta::bench
