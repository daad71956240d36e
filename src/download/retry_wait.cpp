#include "download/retry_wait.h"

#include <algorithm>
#include <thread>

#include "platform/interrupt.h"

namespace folvanta {

bool wait_unless_stopped(std::chrono::milliseconds wait) {
  using clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds slice{20};  // how soon Ctrl+C is noticed
  const platform::stoppable_transfer stop;
  const clock::time_point end = clock::now() + wait;
  for (clock::time_point now = clock::now(); now < end; now = clock::now()) {
    if (stop.stop_requested()) return false;
    std::this_thread::sleep_for(std::min<clock::duration>(slice, end - now));
  }
  return !stop.stop_requested();
}

bool request_spacing::before_request() {
  if (first_) {
    first_ = false;
    return true;
  }
  return gap_.count() <= 0 || wait_unless_stopped(gap_);
}

}  // namespace folvanta
