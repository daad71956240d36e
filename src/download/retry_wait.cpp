/*
 * Cuts each wait into short steps and looks for a stop before every step. A step drives the runner
 * registered for the current thread, or sleeps when there is none. Registrations nest: each guard
 * puts back the runner it replaced, so guards must end in reverse order.
 */
#include "download/retry_wait.h"

#include <algorithm>
#include <thread>

#include "platform/interrupt.h"

namespace folvanta {
namespace {
// Waits happen on the thread that drives the transfers, so this is that thread's alone.
thread_local transfer_runner* runner_in_waits = nullptr;
}  // namespace

transfers_move_in_waits::transfers_move_in_waits(transfer_runner& runner)
    : outer_(runner_in_waits) {
  runner_in_waits = &runner;
}

transfers_move_in_waits::~transfers_move_in_waits() {
  runner_in_waits = outer_;
}

bool wait_unless_stopped(std::chrono::milliseconds wait) {
  using clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds slice{20};  // how soon Ctrl+C is noticed
  const platform::stoppable_transfer stop;
  const clock::time_point end = clock::now() + wait;
  for (clock::time_point now = clock::now(); now < end; now = clock::now()) {
    if (stop.stop_requested()) return false;
    // Rounded up so that a remainder under 1 ms does not become a step of zero: 0.3 ms left gives
    // 1 ms, 45 ms left gives 20.
    const auto step =
        std::chrono::ceil<std::chrono::milliseconds>(std::min<clock::duration>(slice, end - now));
    if (runner_in_waits) {
      runner_in_waits->move_on(step);
    } else {
      std::this_thread::sleep_for(step);
    }
  }
  return !stop.stop_requested();
}

bool request_spacing::before_request() {
  if (first_) {
    first_ = false;
    return true;
  }
  // Without a gap the wait is skipped, and the look at Ctrl+C with it.
  return gap_.count() <= 0 || wait_unless_stopped(gap_);
}

}  // namespace folvanta
