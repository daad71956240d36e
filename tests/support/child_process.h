#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace folvanta::testing {

// A program run with pipes on its standard input and output; it is killed and reaped when this
// object goes away while it still runs.
class child_process {
 public:
  // `capture_output`: pipe standard output back to us; otherwise it goes to /dev/null.
  child_process(const std::vector<std::string>& arguments, bool capture_output);
  ~child_process();
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  // Writes `text` to the program's standard input, then closes it.
  void type(const std::string& text);
  // Writes `text` to the program's standard input and leaves it open.
  void send(const std::string& text);
  // Everything the program writes until it closes its standard output.
  std::string read_all_output();
  // The next piece of what the program writes; empty once it has closed its standard output.
  std::string read_some_output();
  // Waits for the program to end and gives its exit status (-1 when a signal ended it).
  int wait();
  // The signal that ended the program, once it has ended; 0 when it exited.
  int ending_signal() const { return ending_signal_; }
  // Closes our end of its standard output, as a reader that goes away does.
  void stop_reading();
  // The program's peak resident memory in KiB, once it has ended.
  long peak_memory_kib() const { return peak_memory_kib_; }
  bool running();
  pid_t pid() const { return pid_; }
  void terminate();

 private:
  void reaped(int status, const rusage& usage);

  pid_t pid_ = -1;
  int exit_status_ = -1;
  int ending_signal_ = 0;
  long peak_memory_kib_ = 0;
  int input_ = -1;
  int output_ = -1;
};

}  // namespace folvanta::testing
