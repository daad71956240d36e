#include <optional>
#include <string>
#include <vector>

#include "console/menu_loop.h"
#include "console/text.h"
#include "menus/page_layout.h"
#include "menus/screens.h"
#include "site/links.h"

namespace folvanta {
namespace {

// Piece 0 of the information carries the size behind a label of this many characters.
constexpr std::size_t size_label_length = 9;

std::string book_title(const document& detail_html) {
  std::string title;
  for (const std::string& piece : query_texts(detail_html, book_page::title_pieces)) title += piece;
  return strip(title);
}

std::vector<std::string> book_body(const document& detail_html) {
  const std::vector<std::string> detail = query_texts(detail_html, book_page::information);
  const std::string size =
      detail.empty() ? std::string() : drop_code_points(detail.front(), size_label_length);

  std::vector<std::string> lines{frame_line,
                                 back_line,
                                 "[ d ] 下载",
                                 item_line("标题", book_title(detail_html)),
                                 item_line("大小", size),
                                 "[ 详情 ]"};
  for (std::size_t i = 2; i < detail.size(); ++i) {
    std::string paragraph = strip(detail[i]);
    if (!paragraph.empty()) lines.push_back(std::move(paragraph));
  }
  lines.emplace_back(frame_line);
  return lines;
}

}  // namespace

void detail_menu(session& s, const std::string& url) {
  s.io.write_line("正在加载详情...");
  const std::string book_url = complete_link(s.site.origin(), url, "/post");
  const std::optional<std::string> text = s.site.fetch_page(book_url);
  if (!text) return;
  const document detail_html = parse_page(*text);
  const std::vector<std::string> body = book_body(detail_html);
  const std::vector<std::string> down_urls = query_texts(detail_html, book_page::download_links);
  // "d" is the likely next key: its page is fetched while the reader reads this one.
  if (!down_urls.empty()) s.site.fetch_ahead(download_address(s, down_urls.front()));

  run_menu(
      s.io, [&] { return body; },
      [&](const std::string& line) {
        if (line == "b") return reply::leave;
        if (line == "d") {
          if (down_urls.empty()) {
            pause(s.io, "此书没有下载链接");
          } else {
            download_menu(s, down_urls.front(), book_title(detail_html));
          }
          return reply::stay;
        }
        return reply::not_a_command;
      });
}

listed_books read_books(const element& context, const book_list& layout) {
  const std::vector<element> entries = query_elements(context, layout.entries);
  return {first_text_of_each(entries, layout.title), first_text_of_each(entries, layout.link)};
}

void open_book(session& s, const std::string& link) {
  if (link.empty()) {
    pause(s.io, "此条目没有链接");
  } else {
    detail_menu(s, link);
  }
}

}  // namespace folvanta
