#include <string>

#include "menus/screens.h"
#include "text/unicode.h"

namespace folvanta {

// The title prompt keeps its own loop: it strips the typed line, clears nothing after reading,
// and knows no "cls".
void search_book(session& s) {
  while (true) {
    s.io.clear();
    s.io.write_line(frame_line);
    s.io.write_line(back_line);
    s.io.write_line(" 搜索请输入书名 ");
    s.io.write_line(frame_line);
    const std::string title = strip(s.io.read_line("请输入书名: "));
    if (title.empty()) {
      pause(s.io, "书名不能为空!");
    } else if (title == "b") {
      return;
    } else {
      search_menu(s, title);
    }
  }
}

}  // namespace folvanta
