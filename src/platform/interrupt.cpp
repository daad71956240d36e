#include "platform/interrupt.h"

#include "platform/interrupt_state.h"

namespace folvanta::platform {

std::atomic<int> global_ctrl_c_state{ctrl_c_ends_run};
std::atomic<int> global_ctrl_c_exit_status{-1};

void end_with_status_on_ctrl_c(int status) {
  global_ctrl_c_exit_status = status;
}

namespace {
// Stoppable transfers alive at once (saves side by side, a page fetched while they run): Ctrl+C
// stops them all, and ends the run again only once the last is gone.
std::atomic<int> live_stoppable_transfers{0};
}  // namespace

stoppable_transfer::stoppable_transfer() {
  if (live_stoppable_transfers++ == 0) global_ctrl_c_state = ctrl_c_stops_transfer;
}

stoppable_transfer::~stoppable_transfer() {
  if (--live_stoppable_transfers == 0) global_ctrl_c_state = ctrl_c_ends_run;
}

bool stoppable_transfer::stop_requested() const {
  return global_ctrl_c_state == ctrl_c_stop_requested;
}

}  // namespace folvanta::platform
