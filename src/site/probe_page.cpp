#include "site/probe_page.h"

#include <string>

namespace folvanta {
namespace {

// 40 categories of 60 books, each book a list item of a few elements and links: about 14,600
// elements and 390 KiB, as a large home page or listing has.
std::string probe_page_text() {
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>书库</title></head><body>"
      "<div class=\"header\"><a href=\"/\">首页</a></div><div class=\"wrap\">";
  for (int block = 0; block < 40; ++block) {
    const std::string n = std::to_string(block);
    html += "<div class=\"title\"><strong>分类" + n + "</strong></div><div class=\"mlist\"><ul>";
    for (int book = 0; book < 60; ++book) {
      const std::string id = n + "-" + std::to_string(book);
      html += "<li><span class=\"s1\">[分类]</span><a href=\"/post/" + id + ".html\">书名 " + id +
              "</a><span class=\"s2\">作者</span><p class=\"intro\">简介 " + id +
              "</p><em>2024-01-01</em></li>";
    }
    html += "</ul><a class=\"more\" href=\"/sort/" + n + "/\">更多</a></div>";
  }
  html += "</div><div class=\"footer\"><a href=\"/map.html\">最新</a></div></body></html>";
  return html;
}

}  // namespace

std::size_t cost_probe_page_size() {
  static const std::size_t size = probe_page_text().size();
  return size;
}

const document& cost_probe_page() {
  static const document page = parse_page(probe_page_text());
  return page;
}

}  // namespace folvanta
