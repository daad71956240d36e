#include <windows.h>

#include "platform/interrupt.h"
#include "platform/interrupt_state.h"

namespace folvanta::platform {
namespace {

// Runs on a thread of its own that the system starts. TRUE: handled here; FALSE: the next
// handler, in the end the default one, which ends the process.
BOOL WINAPI on_console_control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  int expected = ctrl_c_stops_transfer;
  if (global_ctrl_c_state.compare_exchange_strong(expected, ctrl_c_stop_requested)) return TRUE;
  if (expected == ctrl_c_stop_requested) return TRUE;
  if (const int status = global_ctrl_c_exit_status; status >= 0) {
    ExitProcess(static_cast<UINT>(status));
  }
  return FALSE;
}

}  // namespace

interrupt_handling::interrupt_handling() {
  handles_ctrl_c_ = SetConsoleCtrlHandler(on_console_control, TRUE) != 0;
}

interrupt_handling::~interrupt_handling() {
  if (handles_ctrl_c_) SetConsoleCtrlHandler(on_console_control, FALSE);
}

}  // namespace folvanta::platform
