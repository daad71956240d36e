#include <optional>
#include <string>
#include <vector>

#include "console/list_form.h"
#include "console/menu_loop.h"
#include "menus/page_layout.h"
#include "menus/screens.h"
#include "platform/open_link.h"
#include "site/links.h"
#include "site/web_address.h"

namespace folvanta {
namespace {

// Longer links are no download a browser would take; the hand-off could not carry them either.
constexpr std::size_t longest_link = 16 * 1024;

// Hands the picked entry's link to the desktop, or says why it cannot.
void open_entry(session& s, const std::string& page_address, const element& entry) {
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
  // RFC 3986 forbids goes with it; the user is shown the same form.
  if (address) address = to_rfc3986(*address);
  const hand_off outcome = address ? open_link(*address) : hand_off::refused;
  if (outcome == hand_off::refused) {
    pause(s.io, "已拒绝打开: 只能打开 http 或 https 网址: " + link);
  } else if (outcome == hand_off::unavailable) {
    pause(s.io, "无法启动浏览器, 请手动打开: " + *address);
  }
}

}  // namespace

std::string download_address(const session& s, const std::string& url) {
  return complete_link(s.site.origin(), url, "/download");
}

void download_menu(session& s, const std::string& url) {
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
      open_entry(s, page_address, down_list[*n]);
      return reply::leave;
    }
    return reply::not_a_command;
  });
}

}  // namespace folvanta
