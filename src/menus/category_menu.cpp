#include <string>
#include <vector>

#include "console/menu_loop.h"
#include "menus/page_layout.h"
#include "menus/screens.h"

namespace folvanta {

void category_menu(session& s, std::size_t index) {
  const std::vector<element> blocks = query_elements(s.html, home_page::category_blocks);
  listed_books books;
  std::vector<std::string> more_url_list;
  if (index < blocks.size()) {
    books = read_books(blocks[index], home_page::books);
    more_url_list = query_texts(blocks[index], home_page::more_links);
  }

  const auto body = [&] {
    std::vector<std::string> lines{frame_line, back_line};
    if (!more_url_list.empty()) lines.emplace_back("[ m ] 更多");
    add_item_lines(lines, books.titles);
    lines.emplace_back(frame_line);
    return lines;
  };
  run_menu(s.io, body, [&](const std::string& line) {
    if (line == "b") return reply::leave;
    if (line == "m" && !more_url_list.empty()) {
      const std::string& more_url = more_url_list.front();
      if (more_url == "map.html") {
        new_menu(s, more_url);
      } else {
        more_menu(s, more_url);
      }
      return reply::stay;
    }
    // Every book listed here has an address, and even an empty one is opened as it is.
    if (const auto n = chosen_entry(line, books.titles.size())) {
      detail_menu(s, books.links[*n]);
      return reply::stay;
    }
    return reply::not_a_command;
  });
}

}  // namespace folvanta
