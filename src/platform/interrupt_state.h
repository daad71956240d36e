#pragma once
// Shared by the system-specific halves of interrupt.h; not for the rest of the program.

#include <atomic>

namespace folvanta::platform {

enum ctrl_c_state : int {
  ctrl_c_ends_run = 0,    // at a prompt: the default action
  ctrl_c_stops_transfer,  // a transfer is waited for
  ctrl_c_stop_requested   // Ctrl+C came during that transfer
};

// The run's one global: the signal (or console control) handler reads and sets it, so it must be
// a lock-free atomic.
extern std::atomic<int> global_ctrl_c_state;
static_assert(std::atomic<int>::is_always_lock_free);

// The exit status Ctrl+C outside a transfer ends the run with; negative: by the signal.
extern std::atomic<int> global_ctrl_c_exit_status;

}  // namespace folvanta::platform
