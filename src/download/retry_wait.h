#pragma once

#include <chrono>

namespace folvanta {

// Waits `wait`, unless Ctrl+C comes first: then at once, and false.
bool wait_unless_stopped(std::chrono::milliseconds wait);

// Spaces a run's requests: each one but the first waits `gap` before it goes out.
class request_spacing {
 public:
  explicit request_spacing(std::chrono::milliseconds gap) : gap_(gap) {}
  // Before a request; false when Ctrl+C ended the wait.
  bool before_request();

 private:
  std::chrono::milliseconds gap_;
  bool first_ = true;
};

}  // namespace folvanta
