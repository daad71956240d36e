#include "console/console.h"

#include "console/text.h"
#include "platform/terminal.h"
#include "text/unicode.h"

namespace folvanta {

console::console(std::istream& in, std::ostream& out, bool is_terminal)
    : in_(in), out_(out), is_terminal_(is_terminal) {}

void console::write_line(std::string_view text) {
  out_ << neutralise(text) << '\n';
}

std::string console::read_line(std::string_view prompt) {
  out_ << neutralise(prompt) << std::flush;
  std::string line;
  if (!std::getline(in_, line)) throw end_of_input{};
  return to_valid_utf8(line);
}

void console::clear() {
  out_ << std::string(42, '\n');
  if (is_terminal_) platform::clear_terminal(out_);
}

void console::flush() {
  out_.flush();
}

void console::redraw_line(std::string_view text) {
  out_ << '\r' << neutralise(text) << std::flush;
}

std::string item_line(std::string_view number, std::string_view text) {
  std::string line;
  line.reserve(number.size() + text.size() + 5);
  return line.append("[ ").append(number).append(" ] ").append(text);
}

std::string item_line(std::size_t number, std::string_view text) {
  return item_line(std::to_string(number), text);
}

void pause(console& io, std::string_view prompt) {
  io.read_line(prompt);
}

}  // namespace folvanta
