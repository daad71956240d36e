#include <optional>
#include <string>
#include <vector>

#include "console/menu_loop.h"
#include "menus/page_layout.h"
#include "menus/screens.h"

namespace folvanta {
// The latest list lives at one fixed address; the more link that chose it plays no part.
void new_menu(session& s, const std::string& /*url*/) {
  s.io.write_line(reading_line);
  const std::optional<std::string> text = s.site.fetch_page(s.site.origin() + "/map.html");
  if (!text) return;
  const listed_books books = read_books(parse_page(*text).root(), latest_page::books);
  s.io.write_line(reading_done_line);

  const auto body = [&] {
    std::vector<std::string> lines{frame_line, back_line, "-------最新列表-------"};
    add_item_lines(lines, books.titles);
    lines.emplace_back(frame_line);
    return lines;
  };
  run_menu(s.io, body, [&](const std::string& line) {
    if (line == "b") return reply::leave;
    if (const auto n = chosen_entry(line, books.titles.size())) {
      open_book(s, books.links[*n]);
      return reply::stay;
    }
    return reply::not_a_command;
  });
}

}  // namespace folvanta
