// The paged listing screen: a category's listing (more_menu) and the title search's results
// (search_menu) differ only in how a page is fetched.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/menu_loop.h"
#include "console/text.h"
#include "menus/page_layout.h"
#include "menus/screens.h"

namespace folvanta {
namespace {

using page_fetch = std::function<std::optional<std::string>(std::int64_t page)>;

listed_books read_listing(const std::string& text) {
  return read_books(parse_page(text).root(), listing_page::books);
}

std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

void listing_menu(session& s, const page_fetch& fetch) {
  s.io.write_line(reading_line);
  std::int64_t page = 1;
  const std::optional<std::string> first = non_empty(fetch(page));
  if (!first) return;
  listed_books listing = read_listing(*first);
  s.io.write_line(reading_done_line);

  const auto body = [&] {
    std::vector<std::string> lines{frame_line, back_line};
    add_item_lines(lines, listing.titles);
    if (listing.titles.empty()) lines.emplace_back("没有更多内容了");
    lines.emplace_back(frame_line);
    lines.emplace_back("[ p ] p+页码进行翻页 例: p1");
    lines.push_back("-------page " + std::to_string(page) + "-------");
    return lines;
  };
  run_menu(s.io, body, [&](const std::string& line) {
    if (line == "b") return reply::leave;
    if (const auto n = chosen_entry(line, listing.titles.size())) {
      open_book(s, listing.links[*n]);
      return reply::stay;
    }
    if (!line.starts_with('p')) return reply::not_a_command;
    const std::string typed_page = line.substr(1);
    const std::int64_t wanted = be_int(typed_page);
    if (wanted <= 0) return reply::not_a_command;
    s.io.write_line("正在加载第 " + typed_page + " 页...");
    const std::optional<std::string> text = non_empty(fetch(wanted));
    if (!text) return reply::leave;
    page = wanted;
    listing = read_listing(*text);
    return reply::stay;
  });
}

std::optional<std::string> more_page(session& s, const std::string& url, std::int64_t page) {
  return s.site.fetch_page(url + "/page/" + std::to_string(page));
}

std::optional<std::string> search_page(session& s, const std::string& keyword, std::int64_t page) {
  return s.site.fetch_page(s.site.origin() + "/index.php",
                           {{"keyword", keyword}, {"page", std::to_string(page)}});
}

}  // namespace

void more_menu(session& s, const std::string& url) {
  listing_menu(s, [&](std::int64_t page) { return more_page(s, url, page); });
}

void search_menu(session& s, const std::string& keyword) {
  listing_menu(s, [&](std::int64_t page) { return search_page(s, keyword, page); });
}

}  // namespace folvanta
