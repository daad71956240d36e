#pragma once

#include <cstddef>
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
  // Whether the reader has begun to give input not read yet: bytes on the descriptor, or on a
  // Windows console a key pressed (typing shows there only once the input is read).
  bool input_started() const;
  // The descriptor input arrives on, to wait on beside others; -1 where it cannot be waited on
  // that way (Windows).
  int input_descriptor() const;
  // Whether standard output shows on a terminal (and so is worth clearing).
  bool is_terminal() const { return is_terminal_; }

 private:
  // What the system's console is spoken through; each system's terminal file defines it.
  struct streams;
  std::unique_ptr<streams> streams_;
  bool is_terminal_;
};

// Standard output and standard error for a command: UTF-8 streams that, where one shows on a
// Windows console, write UTF-16 to it as the menus' screens do, so Chinese titles read right
// whatever the code page. Pipes and files, and every stream elsewhere, get the UTF-8 bytes as they
// are (std::cout and std::cerr).
class command_streams {
 public:
  command_streams();
  ~command_streams();
  command_streams(const command_streams&) = delete;
  command_streams& operator=(const command_streams&) = delete;

  std::ostream& out();
  std::ostream& err();

 private:
  struct consoles;  // each system's terminal file defines it
  std::unique_ptr<consoles> consoles_;
};

// Whether standard error shows on a terminal (where a progress line can be redrawn).
bool standard_error_is_terminal();

// Asks the terminal behind `out` to clear itself: cursor home and erase display (the scrollback
// stays), or on Windows the command processor's "cls".
void clear_terminal(std::ostream& out);

// How many columns wide the terminal that standard output shows on is; 0 when it is no terminal or
// does not say.
std::size_t terminal_columns();

}  // namespace folvanta::platform
