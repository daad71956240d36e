/*
 * Shows one save as it moves. Each progress line starts with a carriage return and so overwrites
 * the last; finished draws the final state and then ends the line, so later messages start on a
 * fresh one.
 */
#include "commands/save_view.h"

#include "commands/output.h"
#include "platform/terminal.h"
#include "text/printable.h"
#include "text/utf8_path.h"

namespace folvanta {

void command_save_view::progressed(const transfer_snapshot& snapshot) {
  if (!context_.err_is_terminal) return;
  context_.err << '\r' << neutralise(progress_line(snapshot, platform::terminal_columns()))
               << std::flush;
}

void command_save_view::finished(const transfer_snapshot& snapshot) {
  progressed(snapshot);
  if (context_.err_is_terminal) context_.err << '\n' << std::flush;
}

void command_save_view::saved(const saved_file& file) {
  // Flushed so that a program reading through a pipe gets the path at once.
  if (print_path_) context_.out << printable(utf8_of(file.path)) << '\n' << std::flush;
}

void command_save_view::retrying(const std::string& line) {
  context_.err << "folvanta: " << printable(line) << '\n' << std::flush;
}

}  // namespace folvanta
