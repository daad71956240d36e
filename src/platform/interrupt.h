#pragma once

namespace folvanta::platform {

// How the run meets signals, for as long as it lives: a closed pipe or a file-size limit makes a
// write fail instead of killing the program (SIGPIPE and SIGXFSZ ignored), and Ctrl+C stops the
// transfer the reader is waiting for, as a browser's Stop does. Ctrl+C anywhere else (at a prompt)
// still ends the run as usual. One per run, made before anything else.
class interrupt_handling {
 public:
  interrupt_handling();
  ~interrupt_handling();
  interrupt_handling(const interrupt_handling&) = delete;
  interrupt_handling& operator=(const interrupt_handling&) = delete;

 private:
  bool handles_ctrl_c_ = false;  // false when the run was started with Ctrl+C ignored
};

// From now on, Ctrl+C outside a transfer ends the run with exit status `status` instead of by the
// signal: for a run with no prompt, whose caller reads its exit status.
void end_with_status_on_ctrl_c(int status);

// While one lives, Ctrl+C asks this transfer to stop instead of ending the run. Made around a
// transfer that a screen waits for; a transfer made ahead of need never makes one. Several may
// live at once (saves side by side): Ctrl+C asks each of them to stop.
class stoppable_transfer {
 public:
  stoppable_transfer();
  ~stoppable_transfer();
  stoppable_transfer(const stoppable_transfer&) = delete;
  stoppable_transfer& operator=(const stoppable_transfer&) = delete;

  // Whether Ctrl+C came since this transfer began.
  bool stop_requested() const;
};

}  // namespace folvanta::platform
