#include <string>
#include <vector>

#include "console/menu_loop.h"
#include "download/save_book.h"
#include "menus/screens.h"
#include "platform/desktop.h"
#include "platform/open_link.h"
#include "platform/terminal.h"
#include "text/list_form.h"

namespace folvanta {
namespace {

std::string not_opened(const download_entry& entry) {
  return "已拒绝打开: 只能打开 http 或 https 网址: " + entry.link;
}

// A download as the console shows it: its start line, and on a terminal one progress line drawn
// again in place and ended when the body ends.
class console_download_view : public download_observer {
 public:
  explicit console_download_view(console& io) : io_(io) {}
  void started(std::string_view address) override {
    io_.write_line("正在下载: " + std::string(address));
    io_.flush();
  }
  void progressed(const transfer_snapshot& snapshot) override {
    if (io_.is_terminal()) io_.redraw_line(progress_line(snapshot, platform::terminal_columns()));
  }
  void finished(const transfer_snapshot& snapshot) override {
    if (!io_.is_terminal()) return;
    progressed(snapshot);
    io_.write_line("");
  }
  void retrying(const std::string& line) override {
    io_.write_line(line);
    io_.flush();
  }

 private:
  console& io_;
};

// Why an entry cannot be opened or saved, as the pause says it; empty when it can.
std::string refusal(const download_entry& entry, bool saving) {
  using kind = download_entry::link_kind;
  switch (entry.kind) {
    case kind::missing:
      return "此条目没有下载链接";
    case kind::too_long:
      return "已拒绝打开: 链接过长";
    case kind::not_web:
      return saving ? "已拒绝下载: 只能下载 http 或 https 网址: " + entry.link : not_opened(entry);
    case kind::web:
      return {};
  }
  return {};
}

void save_entry(session& s, const download_page& page, const download_entry& entry,
                const book_detail* book) {
  console_download_view view(s.io);
  const book_save saved = save_book({.reach = s.reach,
                                     .download_dir = s.download_dir,
                                     .epub = s.epub,
                                     .epub_chinese = s.epub_chinese,
                                     .epub_rar_7z = s.epub_rar_7z,
                                     .covers = &s.site,
                                     .retry = s.retry,
                                     .limit_rate = s.limit_rate,
                                     .library_file = s.library_file},
                                    page, entry, book, view);
  if (!saved.not_recorded.empty()) s.io.write_line("未能记入书库: " + saved.not_recorded);
  pause(s.io, saved.line());
}

// Hands the picked entry's link to the desktop's browser, or saves the file in the terminal: when
// the reader chose a folder, when no desktop can take the link, or when no browser starts.
void open_entry(session& s, const download_page& page, const download_entry& entry,
                const book_detail* book) {
  const bool saving = !s.download_dir.empty() || !platform::has_desktop();
  if (const std::string refused = refusal(entry, saving); !refused.empty()) {
    pause(s.io, refused);
    return;
  }
  if (!saving) {
    const hand_off outcome = open_link(entry.address);
    if (outcome == hand_off::started) return;
    if (outcome == hand_off::refused) {
      pause(s.io, not_opened(entry));
      return;
    }
    s.io.write_line("无法启动浏览器, 改为直接下载");
  }
  save_entry(s, page, entry, book);
}

}  // namespace

void download_menu(session& s, const std::string& url, const book_detail* book) {
  show_waiting_line(s.io, "正在加载下载页...");
  const fetched<download_page> page = s.site.downloads(url);
  if (!page) {
    report_failure(s.io, page.failure());
    return;
  }

  const auto body = [&] {
    std::vector<std::string> lines{frame_line, back_line};
    for (std::size_t n = 0; n < page->entries.size(); ++n) {
      lines.push_back(item_line(n, list_form(page->entries[n].label)));
    }
    lines.emplace_back(frame_line);
    return lines;
  };
  run_menu(s.io, body, [&](const std::string& line) {
    if (line == "b") return reply::leave;
    if (const auto n = chosen_entry(line, page->entries.size())) {
      open_entry(s, *page, page->entries[*n], book);
      return reply::leave;
    }
    return reply::not_a_command;
  });
}

}  // namespace folvanta
