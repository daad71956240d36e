#include "platform/terminal.h"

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

std::istream& standard_console::in() {
  return streams_->in;
}

std::ostream& standard_console::out() {
  return streams_->out;
}

void clear_terminal(std::ostream& out) {
  out << "\x1b[H\x1b[2J";
}

}  // namespace folvanta::platform
