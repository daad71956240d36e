#include <string>
#include <vector>

#include "console/menu_loop.h"
#include "menus/screens.h"

namespace folvanta {
namespace {

std::vector<std::string> start_menu_body() {
  return {"####################",
          "## Folvanta  v1.0 ##",
          "####################",
          frame_line,
          quit_line,
          "[ s ] 搜索",
          "[ 0 ] 获取线上页面",
          frame_line};
}

}  // namespace

bool loading_menu(session& s) {
  bool load_chosen = false;
  run_menu(s.io, start_menu_body, [&](const std::string& line) {
    if (line == "q") {
      s.io.write_line("退出");
      return reply::leave;
    }
    if (line == "s") {
      search_book(s);
      return reply::stay;
    }
    if (line == "0") {
      load_page(s);
      load_chosen = true;
      return reply::leave;
    }
    return reply::not_a_command;
  });
  return load_chosen;
}

void fetch_home_ahead(session& s) {
  // With nothing typed yet, the reader most likely loads the site first. Lines typed ahead that do
  // not start with loading it (or that cannot be seen before they are read) would only queue behind
  // it.
  if (!s.io.line_waiting() || s.io.waiting_line() == "0") s.site.fetch_home_ahead();
}

void load_page(session& s) {
  show_waiting_line(s.io, reading_line);
  fetched<std::vector<category>> categories = s.site.categories();
  if (!categories) {
    report_failure(s.io, categories.failure());
    return;
  }
  s.categories = std::move(*categories);
  s.io.write_line(reading_done_line);
}

}  // namespace folvanta
