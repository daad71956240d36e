/*
 * Lists the loaded categories by title and opens the one picked, until the reader quits with "q".
 */
#include <string>
#include <vector>

#include "console/menu_loop.h"
#include "menus/screens.h"

namespace folvanta {

void main_menu(session& s) {
  // Titles keep the order of s.categories, so the index chosen_entry gives for a title also finds
  // its category.
  std::vector<std::string> title_list;
  for (const category& entry : s.categories) title_list.push_back(entry.title);

  const auto body = [&] {
    std::vector<std::string> lines{frame_line, quit_line};
    add_item_lines(lines, title_list);
    lines.emplace_back(frame_line);
    return lines;
  };
  run_menu(s.io, body, [&](const std::string& line) {
    if (line == "q") {
      s.io.write_line("再见~");
      return reply::leave;
    }
    if (const auto n = chosen_entry(line, title_list.size())) {
      category_menu(s, *n);
      return reply::stay;
    }
    return reply::not_a_command;
  });
}

}  // namespace folvanta
