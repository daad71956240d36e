// The download screen: a book's download entries, one of which goes to the desktop's browser.
#include <gtest/gtest.h>

#include "support/fake_link_handler.h"
#include "support/transcript.h"

namespace folvanta::testing {
namespace {

std::string download_page(const std::string& origin) {
  return R"html(<html><body><div class="panel"><div class="panel-body">
<span class="downfile"><a href="/files/1/a.txt">A</a></span>
<span class="downfile"><a href=")html" +
         origin + R"html(/files/b.txt">A</a><a href="/x">B</a></span>
<span class="downfile"><a href="/files/c.txt"><img src="c.png"></a></span>
<span class="downfile"><a>没有地址</a><a href="d.txt"> 有空格 </a></span>
<span class="downfile"><a>只有文字</a></span>
<span class="downfile"><a href="javascript:alert(1)">it's</a></span>
<span class="downfile"><a href="file:///etc/passwd">\</a></span>
</div></div>
<div class="panel"><div class="panel-body wide"><span class="downfile"><a href="/no">不算</a></span>
</div></div></body></html>)html";
}

const std::string downloads_screen =
    screen({frame, "[ b ] 返回", "[ 0 ] ['A']", "[ 1 ] ['A', 'B']", "[ 2 ] []",
            "[ 3 ] ['没有地址', ' 有空格 ']", "[ 4 ] ['只有文字']", R"([ 5 ] ["it's"])",
            R"([ 6 ] ['\\'])", frame});

class DownloadMenu : public ::testing::Test {
 protected:
  void SetUp() override { server.serve_page("/download/7.html", download_page(server.origin())); }
  std::string open_downloads(const std::string& typed,
                             const std::string& link = "/download/7.html") {
    return talk(server, typed, [&](session& s) { download_menu(s, link); });
  }
  https_fixture server;
};

TEST_F(DownloadMenu, ListsEachEntryAsTheListOfItsLabelPieces) {
  EXPECT_EQ(open_downloads("b\n"), "正在加载下载页...\n" + downloads_screen + clear_feed());
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/download/7.html"});
}

TEST_F(DownloadMenu, APickHandsTheResolvedWebAddressToTheBrowserAndReturns) {
  const std::pair<const char*, std::string> cases[] = {
      {"0", server.origin() + "/files/1/a.txt"},  {" 1", server.origin() + "/files/b.txt"},
      {"+1", server.origin() + "/files/b.txt"},   {"\uFF11", server.origin() + "/files/b.txt"},
      {"3", server.origin() + "/download/d.txt"},  // the first link with an address
  };
  for (const auto& [typed, address] : cases) {
    fake_link_handler handler;
    EXPECT_EQ(open_downloads(std::string(typed) + "\n"),
              "正在加载下载页...\n" + downloads_screen + clear_feed());
    EXPECT_EQ(handler.arguments(), std::vector<std::string>{address}) << typed;
  }
}

TEST_F(DownloadMenu, RelativeLinksFollowTheDownloadPageWhereItWasRedirected) {
  server.serve("/download/moved.html",
               {.status = 302, .headers = {{"Location", "/mirror/2/list.html"}}});
  server.serve_page("/mirror/2/list.html", download_page(server.origin()));
  fake_link_handler handler;
  EXPECT_EQ(open_downloads("3\n", "/download/moved.html"),
            "正在加载下载页...\n" + downloads_screen + clear_feed());
  EXPECT_EQ(handler.arguments(), std::vector<std::string>{server.origin() + "/mirror/2/d.txt"});
}

TEST_F(DownloadMenu, OnlyWebAddressesReachTheBrowser) {
  const std::pair<const char*, std::string> cases[] = {
      {"4", "此条目没有下载链接"},
      {"5", "已拒绝打开: 只能打开 http 或 https 网址: javascript:alert(1)"},
      {"6", "已拒绝打开: 只能打开 http 或 https 网址: file:///etc/passwd"},
  };
  for (const auto& [typed, message] : cases) {
    fake_link_handler handler;
    EXPECT_EQ(open_downloads(std::string(typed) + "\n\n"),
              "正在加载下载页...\n" + downloads_screen + clear_feed() + message);
    EXPECT_FALSE(handler.started()) << typed;
  }
}

TEST_F(DownloadMenu, WithoutABrowserTheAddressIsShownToCopy) {
  no_link_handler nothing;
  EXPECT_EQ(open_downloads("0\n\n"), "正在加载下载页...\n" + downloads_screen + clear_feed() +
                                         "无法启动浏览器, 请手动打开: " + server.origin() +
                                         "/files/1/a.txt");
}

TEST_F(DownloadMenu, WhatRfc3986ForbidsIsEncodedForTheBrowserAndWhereTheAddressIsShown) {
  server.serve_page("/download/8.html", R"html(<div class="panel"><div class="panel-body">
<span class="downfile"><a href=" /files/a b|{x}'$&amp;.txt?q=书^`#片|
">A</a></span></div></div>)html");
  const std::string address =
      server.origin() + "/files/a%20b%7C%7Bx%7D'$&.txt?q=%E4%B9%A6%5E%60#%E7%89%87%7C";
  const std::string entries = screen({frame, "[ b ] 返回", "[ 0 ] ['A']", frame});
  {
    fake_link_handler handler;
    EXPECT_EQ(open_downloads("0\n", "/download/8.html"),
              "正在加载下载页...\n" + entries + clear_feed());
    EXPECT_EQ(handler.arguments(), std::vector<std::string>{address});
  }
  no_link_handler nothing;
  EXPECT_EQ(
      open_downloads("0\n\n", "/download/8.html"),
      "正在加载下载页...\n" + entries + clear_feed() + "无法启动浏览器, 请手动打开: " + address);
}

TEST_F(DownloadMenu, NumbersOutsideTheListPause) {
  for (const char* typed : {"7", "-1", "1.0", "b ", ""}) {
    EXPECT_EQ(open_downloads(std::string(typed) + "\n\nb\n"),
              "正在加载下载页...\n" + downloads_screen + clear_feed() + no_such_command +
                  downloads_screen + clear_feed())
        << typed;
  }
}

TEST_F(DownloadMenu, ALinkNotBeginningWithDownloadIsFetchedUnchanged) {
  EXPECT_EQ(open_downloads("b\n", server.origin() + "/download/7.html"),
            "正在加载下载页...\n" + downloads_screen + clear_feed());
  EXPECT_EQ(open_downloads("b\n", "/files/7.html"),
            "正在加载下载页...\n请求出错,错误信息:Bad scheme\n");
}

TEST_F(DownloadMenu, AFailedFetchReturnsAtOnce) {
  EXPECT_EQ(open_downloads("b\n", "/download/404.html"),
            "正在加载下载页...\n请求出错,错误代码:404\n");
}

}  // namespace
}  // namespace folvanta::testing
