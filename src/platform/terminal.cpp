/*
 * Chooses the streams the program talks through. On Windows the console buffers are made when
 * standard input or output is a console, and in() and out() each pick between them and the
 * standard stream; elsewhere std::cin and std::cout serve directly.
 */
#include "platform/terminal.h"

#include <iostream>

#ifdef _WIN32
#include <windows.h>

#include "platform/windows_console.h"
#else
#include <unistd.h>
#endif

namespace folvanta::platform {

#ifdef _WIN32

// The buffers come before the streams that point to them, so they are built first and destroyed
// last.
struct standard_console::windows_streams {
  console_input_buffer input_buffer{GetStdHandle(STD_INPUT_HANDLE)};
  console_output_buffer output_buffer{GetStdHandle(STD_OUTPUT_HANDLE)};
  std::istream in{&input_buffer};
  std::ostream out{&output_buffer};
};

standard_console::standard_console() : is_terminal_(is_console(GetStdHandle(STD_OUTPUT_HANDLE))) {
  if (is_console(GetStdHandle(STD_INPUT_HANDLE)) || is_terminal_) {
    windows_ = std::make_unique<windows_streams>();
  }
}

std::istream& standard_console::in() {
  return windows_ && is_console(GetStdHandle(STD_INPUT_HANDLE)) ? windows_->in : std::cin;
}

std::ostream& standard_console::out() {
  return windows_ && is_terminal_ ? windows_->out : std::cout;
}

void clear_terminal(std::ostream& out) {
  // Text still buffered would otherwise appear after the screen was cleared.
  out.flush();
  run_cls();
}

#else

struct standard_console::windows_streams {};

standard_console::standard_console() : is_terminal_(isatty(STDOUT_FILENO) == 1) {
  // Sure to take effect only before the first input or output on the standard streams.
  std::ios::sync_with_stdio(false);
}

std::istream& standard_console::in() {
  return std::cin;
}
std::ostream& standard_console::out() {
  return std::cout;
}

void clear_terminal(std::ostream& out) {
  out << "\x1b[H\x1b[2J";
}

#endif

standard_console::~standard_console() {
  out().flush();
}

}  // namespace folvanta::platform
