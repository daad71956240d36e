#include <string>
#include <vector>

#include "console/menu_loop.h"
#include "menus/page_layout.h"
#include "menus/screens.h"

namespace folvanta {

void main_menu(session& s) {
  const std::vector<std::string> title_list = query_texts(s.html, home_page::category_titles);
  // The last title found is never listed.
  const std::size_t count = title_list.empty() ? 0 : title_list.size() - 1;
  const std::span<const std::string> listed(title_list.data(), count);

  const auto body = [&] {
    std::vector<std::string> lines{frame_line, quit_line};
    add_item_lines(lines, listed);
    lines.emplace_back(frame_line);
    return lines;
  };
  run_menu(s.io, body, [&](const std::string& line) {
    if (line == "q") {
      s.io.write_line("再见~");
      return reply::leave;
    }
    if (const auto n = chosen_entry(line, count)) {
      category_menu(s, *n);
      return reply::stay;
    }
    return reply::not_a_command;
  });
}

}  // namespace folvanta
