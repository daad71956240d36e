#include "platform/interrupt.h"

#include "platform/interrupt_state.h"

namespace folvanta::platform {

std::atomic<int> global_ctrl_c_state{ctrl_c_ends_run};
std::atomic<int> global_ctrl_c_exit_status{-1};

void end_with_status_on_ctrl_c(int status) {
  global_ctrl_c_exit_status = status;
}

stoppable_transfer::stoppable_transfer() {
  global_ctrl_c_state = ctrl_c_stops_transfer;
}

stoppable_transfer::~stoppable_transfer() {
  global_ctrl_c_state = ctrl_c_ends_run;
}

bool stoppable_transfer::stop_requested() const {
  return global_ctrl_c_state == ctrl_c_stop_requested;
}

}  // namespace folvanta::platform
