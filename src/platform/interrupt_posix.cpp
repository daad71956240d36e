#include <signal.h>
#include <unistd.h>

#include "platform/interrupt.h"
#include "platform/interrupt_state.h"

namespace folvanta::platform {
namespace {

void set_ctrl_c_action(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

void on_ctrl_c(int) {
  int expected = ctrl_c_stops_transfer;
  if (global_ctrl_c_state.compare_exchange_strong(expected, ctrl_c_stop_requested)) return;
  if (expected == ctrl_c_stop_requested) return;  // a second press while the transfer winds down
  if (const int status = global_ctrl_c_exit_status; status >= 0) _exit(status);
  // At a prompt: end the run exactly as the default action would (status 130 in a shell).
  set_ctrl_c_action(SIG_DFL);
  raise(SIGINT);
}

}  // namespace

interrupt_handling::interrupt_handling() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction current {};
  sigaction(SIGINT, nullptr, &current);
  // A job started in the background by a non-interactive shell has Ctrl+C ignored: keep it so.
  handles_ctrl_c_ = current.sa_handler != SIG_IGN;
  if (handles_ctrl_c_) set_ctrl_c_action(on_ctrl_c);
}

interrupt_handling::~interrupt_handling() {
  if (handles_ctrl_c_) set_ctrl_c_action(SIG_DFL);
}

}  // namespace folvanta::platform
