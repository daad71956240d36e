#include <string>
#include <vector>

#include "console/menu_loop.h"
#include "menus/page_layout.h"
#include "menus/screens.h"

namespace folvanta {
namespace {

struct book_item {
  std::string title;
  std::string link;
};

// One item per book link that has an address, its title joined from all the link's text, so the
// line numbered n always names the book that n opens.
std::vector<book_item> read_items(const element& block) {
  std::vector<book_item> items;
  for (const element& link : query_elements(block, home_page::item_links)) {
    const std::vector<std::string> address = query_texts(link, home_page::item_link_address);
    if (address.empty()) continue;
    std::string title;
    for (const std::string& piece : query_texts(link, home_page::item_link_text)) title += piece;
    items.push_back({std::move(title), address.front()});
  }
  return items;
}

}  // namespace

void category_menu(session& s, std::size_t index) {
  const std::vector<element> blocks = query_elements(s.html, home_page::category_blocks);
  std::vector<book_item> items;
  std::vector<std::string> more_url_list;
  if (index < blocks.size()) {
    items = read_items(blocks[index]);
    more_url_list = query_texts(blocks[index], home_page::more_links);
  }

  const auto body = [&] {
    std::vector<std::string> lines{frame_line, "[ b ] 返回"};
    if (!more_url_list.empty()) lines.emplace_back("[ m ] 更多");
    for (std::size_t n = 0; n < items.size(); ++n) lines.push_back(item_line(n, items[n].title));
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
    if (const auto n = chosen_entry(line, items.size())) {
      detail_menu(s, items[*n].link);
      return reply::stay;
    }
    return reply::not_a_command;
  });
}

}  // namespace folvanta
