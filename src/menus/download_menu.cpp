#include <optional>
#include <string>
#include <vector>

#include "console/list_form.h"
#include "console/menu_loop.h"
#include "download/download_folder.h"
#include "download/save_file.h"
#include "menus/page_layout.h"
#include "menus/screens.h"
#include "platform/desktop.h"
#include "platform/open_link.h"
#include "platform/terminal.h"
#include "site/links.h"
#include "site/web_address.h"

namespace folvanta {
namespace {

// Longer links are no download a browser would take; the hand-off could not carry them either.
constexpr std::size_t longest_link = 16 * 1024;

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

 private:
  console& io_;
};

// Hands the picked entry's link to the desktop's browser, or saves the file in the terminal: when
// the reader chose a folder, when no desktop can take the link, or when no browser starts.
void open_entry(session& s, const std::string& page_address, const element& entry,
                const std::string& book_title) {
  const std::string link = first_text(entry, download_page::links);
  if (link.empty()) {
    pause(s.io, "此条目没有下载链接");
    return;
  }
  if (link.size() > longest_link) {
    pause(s.io, "已拒绝打开: 链接过长");
    return;
  }
  std::optional<std::string> address = resolve_web_link(page_address, link);
  // The handler may find the address inside a command line or split it again, so nothing that
  // RFC 3986 forbids goes with it; the user is shown the same form, and a download asks for it.
  if (address) address = to_rfc3986(*address);
  if (s.download_dir.empty() && platform::has_desktop()) {
    const hand_off outcome = address ? open_link(*address) : hand_off::refused;
    if (outcome == hand_off::started) return;
    if (outcome == hand_off::refused) {
      pause(s.io, "已拒绝打开: 只能打开 http 或 https 网址: " + link);
      return;
    }
    s.io.write_line("无法启动浏览器, 改为直接下载");
  } else if (!address) {
    pause(s.io, "已拒绝下载: 只能下载 http 或 https 网址: " + link);
    return;
  }
  console_download_view view(s.io);
  const save_result result = save_file(s.site.settings(),
                                       {.address = *address,
                                        .referer = page_address,
                                        .title = book_title,
                                        .folder = download_folder(s.download_dir)},
                                       view);
  pause(s.io, result_line(result));
}

}  // namespace

std::string download_address(const session& s, const std::string& url) {
  return complete_link(s.site.origin(), url, "/download");
}

void download_menu(session& s, const std::string& url, const std::string& book_title) {
  s.io.write_line("正在加载下载页...");
  const std::string down_url = download_address(s, url);
  const std::optional<std::string> text = s.site.fetch_page(down_url);
  if (!text) return;
  const std::string page_address = s.site.last_address();  // links are relative to it
  const document down_html = parse_page(*text);
  const std::vector<element> down_list = query_elements(down_html, download_page::entries);

  const auto body = [&] {
    std::vector<std::string> lines{frame_line, back_line};
    for (std::size_t n = 0; n < down_list.size(); ++n) {
      lines.push_back(
          item_line(n, list_form(query_texts(down_list[n], download_page::label_pieces))));
    }
    lines.emplace_back(frame_line);
    return lines;
  };
  run_menu(s.io, body, [&](const std::string& line) {
    if (line == "b") return reply::leave;
    if (const auto n = chosen_entry(line, down_list.size())) {
      open_entry(s, page_address, down_list[*n], book_title);
      return reply::leave;
    }
    return reply::not_a_command;
  });
}

}  // namespace folvanta
