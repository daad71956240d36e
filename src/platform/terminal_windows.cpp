#include "platform/terminal.h"

#include <windows.h>

#include <iostream>

#include "platform/windows_console.h"

namespace folvanta::platform {

// UTF-16 console buffers under UTF-8 streams, made when either side is a console.
struct standard_console::streams {
  console_input_buffer input_buffer{GetStdHandle(STD_INPUT_HANDLE)};
  console_output_buffer output_buffer{GetStdHandle(STD_OUTPUT_HANDLE)};
  std::istream in{&input_buffer};
  std::ostream out{&output_buffer};
};

standard_console::standard_console() : is_terminal_(is_console(GetStdHandle(STD_OUTPUT_HANDLE))) {
  if (is_console(GetStdHandle(STD_INPUT_HANDLE)) || is_terminal_) {
    streams_ = std::make_unique<streams>();
  }
}

standard_console::~standard_console() {
  out().flush();
}

std::istream& standard_console::in() {
  return streams_ && is_console(GetStdHandle(STD_INPUT_HANDLE)) ? streams_->in : std::cin;
}

std::ostream& standard_console::out() {
  return streams_ && is_terminal_ ? streams_->out : std::cout;
}

void clear_terminal(std::ostream& out) {
  out.flush();
  run_cls();
}

std::size_t terminal_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  // The visible window, not the buffer, which may be far wider.
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

}  // namespace folvanta::platform
