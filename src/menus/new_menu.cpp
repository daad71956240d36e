/*
 * Fetches the site's latest books once, lists them and opens the one picked. A failed fetch is
 * reported and returns to the calling menu.
 */
#include <string>
#include <vector>

#include "console/menu_loop.h"
#include "menus/screens.h"

namespace folvanta {

void new_menu(session& s) {
  show_waiting_line(s.io, reading_line);
  const fetched<std::vector<listed_book>> books = s.site.latest();
  if (!books) {
    report_failure(s.io, books.failure());
    return;
  }
  const std::vector<std::string> titles = titles_of(*books);
  s.io.write_line(reading_done_line);

  const auto body = [&] {
    std::vector<std::string> lines{frame_line, back_line, "-------最新列表-------"};
    add_item_lines(lines, titles);
    lines.emplace_back(frame_line);
    return lines;
  };
  run_menu(s.io, body, [&](const std::string& line) {
    if (line == "b") return reply::leave;
    if (const auto n = chosen_entry(line, titles.size())) {
      // The index was checked against `titles`, which has one entry per book in the same order.
      open_book(s, (*books)[*n].link);
      return reply::stay;
    }
    return reply::not_a_command;
  });
}

}  // namespace folvanta
