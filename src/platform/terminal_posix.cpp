#include "platform/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>

namespace folvanta::platform {

// The standard streams serve as they are, no longer kept in step with C's stdio, which nothing
// here uses.
struct standard_console::streams {
  streams() { std::ios::sync_with_stdio(false); }
  std::istream& in = std::cin;
  std::ostream& out = std::cout;
};

standard_console::standard_console()
    : streams_(std::make_unique<streams>()), is_terminal_(isatty(STDOUT_FILENO) == 1) {}

standard_console::~standard_console() {
  out().flush();
}

bool standard_console::input_waiting() const {
  // std::cin's own buffer asks the descriptor (FIONREAD) how much more can be read at once.
  return false;
}

bool standard_console::input_started() const {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) == 1;
}

int standard_console::input_descriptor() const {
  return STDIN_FILENO;
}

std::istream& standard_console::in() {
  return streams_->in;
}

std::ostream& standard_console::out() {
  return streams_->out;
}

// Terminals here take UTF-8 as it is.
struct command_streams::consoles {};

command_streams::command_streams() = default;
command_streams::~command_streams() = default;

std::ostream& command_streams::out() {
  return std::cout;
}

std::ostream& command_streams::err() {
  return std::cerr;
}

void clear_terminal(std::ostream& out) {
  out << "\x1b[H\x1b[2J";
}

bool standard_error_is_terminal() {
  return isatty(STDERR_FILENO) == 1;
}

std::size_t terminal_columns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace folvanta::platform
