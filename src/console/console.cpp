/*
 * Carries typed lines to the screens and writes their text neutralised. What the input can give
 * without blocking is first moved into one buffer, typed_ahead_, and whole lines are cut from its
 * front. Only when the buffer holds no whole line does read_line block on the stream, joining what
 * it then reads to the unfinished start. Reading the stream around that buffer would put lines out
 * of order.
 */
#include "console/console.h"

#include <algorithm>

#include "console/text.h"
#include "platform/terminal.h"
#include "text/unicode.h"

namespace folvanta {

console::console(std::istream& in, std::ostream& out, bool is_terminal, input_probe waiting)
    : in_(in), out_(out), is_terminal_(is_terminal), waiting_(std::move(waiting)) {}

void console::take_typed_ahead() {
  // What the stream holds or its source says is there (FIONREAD on a descriptor) comes without
  // blocking; -1 and 0 both mean nothing can be had now.
  char chunk[4096];
  while (in_.good()) {
    const std::streamsize available = in_.rdbuf()->in_avail();
    if (available <= 0) break;
    const std::streamsize got =
        in_.rdbuf()->sgetn(chunk, std::min<std::streamsize>(available, sizeof chunk));
    if (got <= 0) break;
    typed_ahead_.append(chunk, static_cast<std::size_t>(got));
  }
}

bool console::line_waiting() {
  take_typed_ahead();
  // The probe can see input the stream has not taken in yet, so this may be true while
  // waiting_line() still gives nothing.
  return typed_ahead_.find('\n') != std::string::npos || (waiting_ && waiting_());
}

std::optional<std::string> console::waiting_line() {
  take_typed_ahead();
  const std::size_t end = typed_ahead_.find('\n');
  if (end == std::string::npos) return std::nullopt;
  // A copy: the line stays in the buffer for the next read_line.
  return to_valid_utf8(std::string_view(typed_ahead_).substr(0, end));
}

void console::write_line(std::string_view text) {
  out_ << neutralise(text) << '\n';
}

std::optional<std::string> console::take_typed_line() {
  const std::size_t end = typed_ahead_.find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::string line = typed_ahead_.substr(0, end);
  typed_ahead_.erase(0, end + 1);
  return to_valid_utf8(line);
}

std::string console::read_line(std::string_view prompt) {
  out_ << neutralise(prompt) << std::flush;
  if (work_) {
    // Done before the first turn of work, so a line typed ahead is answered without running any.
    take_typed_ahead();
    while (typed_ahead_.find('\n') == std::string::npos && work_()) take_typed_ahead();
  }
  if (std::optional<std::string> line = take_typed_line()) return std::move(*line);
  // The start of the line may have been read ahead already.
  std::string line = std::move(typed_ahead_);
  // A moved-from string has no guaranteed content, so it is emptied explicitly.
  typed_ahead_.clear();
  std::string rest;
  // A last line without a line end still counts: "abc" at the end of input is returned, and the
  // next call throws.
  if (!std::getline(in_, rest) && line.empty()) throw end_of_input{};
  return to_valid_utf8(line + rest);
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
  // The 5 is the length of "[ " and " ] " together.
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
