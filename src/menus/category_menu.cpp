/*
 * Shows one category of the loaded home page and opens what the reader picks: a book's details, or
 * the longer listing behind "m".
 */
#include <string>
#include <vector>

#include "console/menu_loop.h"
#include "menus/screens.h"

namespace folvanta {

void category_menu(session& s, std::size_t index) {
  // A reference into the session's categories, so that vector must not be replaced while this menu
  // runs.
  const category& shown = s.categories.at(index);
  const std::vector<std::string> titles = titles_of(shown.books);

  const auto body = [&] {
    std::vector<std::string> lines{frame_line, back_line};
    if (!shown.more_links.empty()) lines.emplace_back("[ m ] 更多");
    add_item_lines(lines, titles);
    lines.emplace_back(frame_line);
    return lines;
  };
  run_menu(s.io, body, [&](const std::string& line) {
    if (line == "b") return reply::leave;
    // The same test decides whether the "m" line is drawn, so front() below is reached only with a
    // link present.
    if (line == "m" && !shown.more_links.empty()) {
      if (shown.more_is_latest) {
        new_menu(s);
      } else {
        more_menu(s, shown.more_links.front());
      }
      return reply::stay;
    }
    // Every book listed here has an address, and even an empty one is opened as it is.
    if (const auto n = chosen_entry(line, titles.size())) {
      detail_menu(s, shown.books[*n].link);
      return reply::stay;
    }
    return reply::not_a_command;
  });
}

}  // namespace folvanta
