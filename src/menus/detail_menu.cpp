/*
 * Fetches one book's page and shows its title, size and description, with "d" leading to the
 * download menu. A failed fetch is reported and returns to the calling menu without a screen of
 * its own.
 */
#include <string>
#include <vector>

#include "console/menu_loop.h"
#include "menus/screens.h"

namespace folvanta {
namespace {

std::vector<std::string> book_body(const book_detail& book) {
  std::vector<std::string> lines{frame_line,
                                 back_line,
                                 "[ d ] 下载",
                                 item_line("标题", book.title),
                                 item_line("大小", book.size),
                                 "[ 详情 ]"};
  lines.insert(lines.end(), book.description.begin(), book.description.end());
  lines.emplace_back(frame_line);
  return lines;
}

}  // namespace

void detail_menu(session& s, const std::string& url) {
  show_waiting_line(s.io, "正在加载详情...");
  const fetched<book_detail> book = s.site.book(url);
  if (!book) {
    report_failure(s.io, book.failure());
    return;
  }
  // Built once, since the book does not change while its screen is up; the menu gets a copy at
  // each call.
  const std::vector<std::string> body = book_body(*book);
  // "d" is the likely next key: its page is fetched while the reader reads this one, unless the
  // next key is already there.
  if (!s.io.line_waiting()) s.site.fetch_downloads_ahead(*book);

  run_menu(
      s.io, [&] { return body; },
      [&](const std::string& line) {
        if (line == "b") return reply::leave;
        if (line == "d") {
          if (book->download_links.empty()) {
            pause(s.io, "此书没有下载链接");
          } else {
            // Only the first download link is used. The pointer stays good because `book` lives in
            // this function until run_menu returns, after the nested menu has ended.
            download_menu(s, book->download_links.front(), &*book);
          }
          return reply::stay;
        }
        return reply::not_a_command;
      });
}

}  // namespace folvanta
