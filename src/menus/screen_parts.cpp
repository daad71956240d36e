/*
 * Small pieces the menus share: opening a listed book, taking titles out of a list, and the lines
 * shown before a fetch and after a failed one.
 */
#include "console/menu_loop.h"
#include "menus/screens.h"

namespace folvanta {

void open_book(session& s, const std::string& link) {
  if (link.empty()) {
    pause(s.io, "此条目没有链接");
  } else {
    detail_menu(s, link);
  }
}

std::vector<std::string> titles_of(const std::vector<listed_book>& books) {
  std::vector<std::string> titles;
  titles.reserve(books.size());
  for (const listed_book& book : books) titles.push_back(book.title);
  return titles;
}

void show_waiting_line(console& io, std::string_view line) {
  io.write_line(line);
  // The caller goes on to a fetch that may block, so without the flush the line could stay in the
  // buffer until it ends.
  io.flush();
}

void report_failure(console& io, const fetch_failure& failure) {
  switch (failure.kind) {
    case failure_kind::http_status:
      io.write_line("请求出错,错误代码:" + std::to_string(failure.status));
      return;
    // An empty page prints nothing; the caller still treats it as a failure.
    case failure_kind::empty_page:
      return;
    case failure_kind::bad_address:
    case failure_kind::no_response:
    case failure_kind::cancelled:
    case failure_kind::deadline:
      io.write_line("请求出错,错误信息:" + failure.reason);
      return;
  }
}

}  // namespace folvanta
