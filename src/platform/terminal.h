#pragma once

#include <istream>
#include <memory>
#include <ostream>

namespace folvanta::platform {

// The process's console as UTF-8 streams. On a Windows console they speak UTF-16 to it underneath,
// so Chinese text shows and is typed correctly whatever the code page.
class standard_console {
 public:
  standard_console();
  ~standard_console();
  standard_console(const standard_console&) = delete;
  standard_console& operator=(const standard_console&) = delete;

  std::istream& in();
  std::ostream& out();
  // Whether typed input is waiting that `in()` cannot show without reading it: on Windows an Enter
  // pressed on the console, or bytes in a pipe. Elsewhere `in()` shows all of it (false).
  bool input_waiting() const;
  // Whether standard output shows on a terminal (and so is worth clearing).
  bool is_terminal() const { return is_terminal_; }

 private:
  // What the system's console is spoken through; each system's terminal file defines it.
  struct streams;
  std::unique_ptr<streams> streams_;
  bool is_terminal_;
};

// Asks the terminal behind `out` to clear itself: cursor home and erase display (the scrollback
// stays), or on Windows the command processor's "cls".
void clear_terminal(std::ostream& out);

}  // namespace folvanta::platform
