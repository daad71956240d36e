#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace folvanta {

// Thrown when the console's input ends; the run then ends quietly with status 0.
struct end_of_input {};

// The one console of a run: lines and prompts out, typed lines in, UTF-8 both ways.
// Every text written is neutralised first, so nothing that came from a web page can drive
// the terminal.
class console {
 public:
  // Whether input is waiting at its source beyond what `in` can give without blocking (a console
  // whose lines are read only when asked for, a pipe the stream does not look into).
  using input_probe = std::function<bool()>;

  // Work moved on while the console waits for a typed line. It returns once input may have come
  // or a short while has passed: false once it has nothing left to do.
  using waiting_work = std::function<bool()>;

  // `is_terminal`: whether `out` shows on a terminal, which then gets its clear-screen sequence.
  console(std::istream& in, std::ostream& out, bool is_terminal, input_probe waiting = {});

  // What the console does while it waits for the reader, until the work is done or a line comes.
  void work_while_waiting(waiting_work work) { work_ = std::move(work); }

  void write_line(std::string_view text);
  // Writes `prompt` without a line end, shows it at once and gives the next typed line without
  // its line end, bytes that are no UTF-8 read as U+FFFD. Throws end_of_input when there is none.
  std::string read_line(std::string_view prompt);
  // Whether a typed line is already waiting to be read: the reader typed ahead, or the lines come
  // from a script. Never blocks.
  bool line_waiting();
  // The next typed line, when it is already waiting and can be seen without reading it; nothing
  // otherwise.
  std::optional<std::string> waiting_line();
  // The clear feed (42 line feeds), then, on a terminal, cursor home and erase display.
  void clear();
  // Shows what has been written so far, before the run blocks on something other than input.
  void flush();
  // Whether the output shows on a terminal, where a line can be drawn again in place.
  bool is_terminal() const { return is_terminal_; }
  // On a terminal: returns to the start of the current line and writes `text` over it, without a
  // line end, and shows it at once. The text must be at least as wide as the one it replaces.
  void redraw_line(std::string_view text);

 private:
  // Moves what `in_` can give without blocking into `typed_ahead_`.
  void take_typed_ahead();
  // The first whole line of `typed_ahead_`, taken out of it.
  std::optional<std::string> take_typed_line();

  std::istream& in_;
  std::ostream& out_;
  bool is_terminal_;
  input_probe waiting_;
  waiting_work work_;
  std::string typed_ahead_;  // read from `in_`, not yet handed out as lines
};

// Screen elements shared by every screen.
inline const std::string frame_line(20, '-');
inline constexpr std::string_view command_prompt = "请输入: ";
inline constexpr std::string_view no_such_command = "请输入正确的指令";
// Fixed lines that several screens show.
inline const std::string back_line = "[ b ] 返回";
inline const std::string quit_line = "[ q ] 退出";
inline const std::string reading_line = "开始读取...";
inline const std::string reading_done_line = "读取完成!";

// "[ n ] text": a numbered entry, or a fixed command such as "[ b ] 返回".
std::string item_line(std::string_view number, std::string_view text);
std::string item_line(std::size_t number, std::string_view text);

// Writes `prompt` and discards whatever line is typed next.
void pause(console& io, std::string_view prompt);

}  // namespace folvanta
