#include "platform/terminal.h"

#include <windows.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <vector>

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
  // std::cin then reads the pipe or file into a buffer of its own, which the console can look into
  // for lines already typed; through C's stdio that buffer would be out of sight.
  if (!is_console(GetStdHandle(STD_INPUT_HANDLE))) std::ios::sync_with_stdio(false);
  if (is_console(GetStdHandle(STD_INPUT_HANDLE)) || is_terminal_) {
    streams_ = std::make_unique<streams>();
  }
}

standard_console::~standard_console() {
  out().flush();
}

namespace {

// A key pressed and not yet read: `key`, or any key when it is 0. A key-up stays in the queue after
// the line was read, and keeps the handle signalled, so only a key-down counts.
bool key_down_pending(HANDLE console, WORD key = 0) {
  DWORD count = 0;
  if (!GetNumberOfConsoleInputEvents(console, &count) || count == 0) return false;
  std::vector<INPUT_RECORD> events(count);
  DWORD read = 0;
  if (!PeekConsoleInputW(console, events.data(), count, &read)) return false;
  return std::any_of(events.begin(), events.begin() + read, [key](const INPUT_RECORD& event) {
    return event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown &&
           (key == 0 || event.Event.KeyEvent.wVirtualKeyCode == key);
  });
}

bool bytes_in_pipe(HANDLE pipe) {
  DWORD available = 0;
  return PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0;
}

}  // namespace

bool standard_console::input_waiting() const {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (is_console(input)) return key_down_pending(input, VK_RETURN);
  return GetFileType(input) == FILE_TYPE_PIPE && bytes_in_pipe(input);
}

bool standard_console::input_started() const {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (is_console(input)) return key_down_pending(input);
  // A file or anything else that cannot be looked into: reading it does not wait for the reader.
  return GetFileType(input) != FILE_TYPE_PIPE || bytes_in_pipe(input);
}

int standard_console::input_descriptor() const {
  return -1;
}

std::istream& standard_console::in() {
  return streams_ && is_console(GetStdHandle(STD_INPUT_HANDLE)) ? streams_->in : std::cin;
}

std::ostream& standard_console::out() {
  return streams_ && is_terminal_ ? streams_->out : std::cout;
}

// A console buffer for each of standard output and standard error that is a console.
struct command_streams::consoles {
  std::optional<console_output_buffer> output_buffer;
  std::optional<console_output_buffer> error_buffer;
  std::optional<std::ostream> out;
  std::optional<std::ostream> err;
};

command_streams::command_streams() : consoles_(std::make_unique<consoles>()) {
  if (const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE); is_console(output)) {
    consoles_->output_buffer.emplace(output);
    consoles_->out.emplace(&*consoles_->output_buffer);
  }
  if (const HANDLE error = GetStdHandle(STD_ERROR_HANDLE); is_console(error)) {
    consoles_->error_buffer.emplace(error);
    consoles_->err.emplace(&*consoles_->error_buffer);
  }
}

command_streams::~command_streams() {
  out().flush();
  err().flush();
}

std::ostream& command_streams::out() {
  return consoles_->out ? *consoles_->out : std::cout;
}

std::ostream& command_streams::err() {
  return consoles_->err ? *consoles_->err : std::cerr;
}

void clear_terminal(std::ostream& out) {
  out.flush();
  run_cls();
}

bool standard_error_is_terminal() {
  return is_console(GetStdHandle(STD_ERROR_HANDLE));
}

std::size_t terminal_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  // The visible window, not the buffer, which may be far wider.
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

}  // namespace folvanta::platform
