// The paged listing screen: a category's listing (more_menu) and the title search's results
// (search_menu) differ only in how a page is fetched.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/menu_loop.h"
#include "console/text.h"
#include "menus/screens.h"

namespace folvanta {
namespace {

using page_fetch = std::function<fetched<listing_page>(std::int64_t page)>;
using page_ahead = std::function<void(std::int64_t page)>;

// The next page is the likeliest thing asked for after a page of books, unless the next key is
// already there.
void fetch_next_ahead(session& s, const page_ahead& ahead, const listing_page& shown) {
  if (!shown.books.empty() && !s.io.line_waiting()) ahead(shown.number + 1);
}

// The page, or nothing after its failure line.
std::optional<listing_page> fetch_listing(session& s, const page_fetch& fetch, std::int64_t page) {
  fetched<listing_page> listing = fetch(page);
  if (!listing) {
    report_failure(s.io, listing.failure());
    return std::nullopt;
  }
  return std::move(*listing);
}

void listing_menu(session& s, const page_fetch& fetch, const page_ahead& ahead) {
  show_waiting_line(s.io, reading_line);
  std::optional<listing_page> listing = fetch_listing(s, fetch, 1);
  if (!listing) return;
  std::vector<std::string> titles = titles_of(listing->books);
  s.io.write_line(reading_done_line);
  fetch_next_ahead(s, ahead, *listing);

  const auto body = [&] {
    std::vector<std::string> lines{frame_line, back_line};
    add_item_lines(lines, titles);
    if (titles.empty()) lines.emplace_back("没有更多内容了");
    lines.emplace_back(frame_line);
    lines.emplace_back("[ p ] p+页码进行翻页 例: p1");
    lines.push_back("-------page " + std::to_string(listing->number) + "-------");
    return lines;
  };
  run_menu(s.io, body, [&](const std::string& line) {
    if (line == "b") return reply::leave;
    if (const auto n = chosen_entry(line, titles.size())) {
      open_book(s, listing->books[*n].link);
      return reply::stay;
    }
    if (!line.starts_with('p')) return reply::not_a_command;
    const std::string typed_page = line.substr(1);
    const std::int64_t wanted = be_int(typed_page);
    if (wanted <= 0) return reply::not_a_command;
    show_waiting_line(s.io, "正在加载第 " + typed_page + " 页...");
    std::optional<listing_page> turned = fetch_listing(s, fetch, wanted);
    if (!turned) return reply::leave;
    listing = std::move(turned);
    titles = titles_of(listing->books);
    fetch_next_ahead(s, ahead, *listing);
    return reply::stay;
  });
}

}  // namespace

void more_menu(session& s, const std::string& url) {
  listing_menu(
      s, [&](std::int64_t page) { return s.site.category_listing(url, page); },
      [&](std::int64_t page) { s.site.fetch_listing_ahead(url, page); });
}

void search_menu(session& s, const std::string& keyword) {
  listing_menu(
      s, [&](std::int64_t page) { return s.site.search(keyword, page); },
      [&](std::int64_t page) { s.site.fetch_search_ahead(keyword, page); });
}

}  // namespace folvanta
