// The download screen: a book's download entries; a pick goes to the desktop's browser, or is saved
// in the terminal when there is no desktop, no browser, or a chosen folder.
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/interrupt.h"
#include "support/environment.h"
#include "support/fake_link_handler.h"
#include "support/fault_server.h"
#include "support/fixture_site.h"
#include "support/transcript.h"

namespace folvanta::testing {
namespace {

// Runs the download screen against a fixture server: a handmade page is served, open_downloads
// passes typed lines to download_menu through talk, and the output is compared with text assembled
// from the loading line, downloads_screen, clear_feed() and any message. downloads_screen restates
// the entries of this page as they are drawn, so the two must change together. Where a pick went
// is checked through the link handler's arguments, the server's requests or the file left on disk.
// Handlers and sessions are declared before the screen runs, since they set up the desktop it
// finds.
std::string download_page(const std::string& origin) {
  // The html delimiter is needed because the text contains )" after alert(1), which would end a
  // plain raw string. The entry in the last panel, whose body has a second class, must not be
  // listed: downloads_screen ends at number 6.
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

// Labels appear as Python prints a list of strings: one with an apostrophe is put in double
// quotes, and the page's single backslash is shown as two. An entry with just a picture gives an
// empty list.
const std::string downloads_screen =
    screen({frame, "[ b ] 返回", "[ 0 ] ['A']", "[ 1 ] ['A', 'B']", "[ 2 ] []",
            "[ 3 ] ['没有地址', ' 有空格 ']", "[ 4 ] ['只有文字']", R"([ 5 ] ["it's"])",
            R"([ 6 ] ['\\'])", frame});

class DownloadMenu : public ::testing::Test {
 protected:
  void SetUp() override { server.serve_page("/download/7.html", download_page(server.origin())); }
  // `typed` is the whole input, line feeds included. A pick that reaches the browser returns
  // without a pause and needs one line; a message waits for a second, empty one.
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
  // Entry 1 has two links and the first wins. In entry 3 the first anchor has no address, so d.txt
  // is used, resolved against /download/7.html to /download/d.txt.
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
  // The base for relative links is the address after the redirect: d.txt becomes /mirror/2/d.txt,
  // where the address asked for would have given /download/d.txt.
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

TEST_F(DownloadMenu, WithoutABrowserTheFileIsSavedInstead) {
  no_link_handler nothing;
  // Three characters of three UTF-8 bytes each, hence the 9 B in the expected message.
  server.serve_file("/files/1/a.txt", {.content = "第一章"});
  EXPECT_EQ(open_downloads("0\n\n"),
            "正在加载下载页...\n" + downloads_screen + clear_feed() +
                "无法启动浏览器, 改为直接下载\n正在下载: " + server.origin() +
                "/files/1/a.txt\n已保存到: " + (nothing.session().downloads() / "a.txt").string() +
                " (9 B)");
}

TEST_F(DownloadMenu, ABrowserThatFailsToStartGivesWayToSaving) {
  fake_link_handler failing(handler_ending::fails);
  server.serve_file("/files/1/a.txt", {.content = "第一章"});
  EXPECT_EQ(open_downloads("0\n\n"),
            "正在加载下载页...\n" + downloads_screen + clear_feed() +
                "无法启动浏览器, 改为直接下载\n正在下载: " + server.origin() +
                "/files/1/a.txt\n已保存到: " + (failing.session().downloads() / "a.txt").string() +
                " (9 B)");
}

TEST_F(DownloadMenu, WithoutADesktopAPickSavesTheFileToTheDownloadFolder) {
  const user_session headless(user_session::no_desktop);
  server.serve_file("/files/1/a.txt", {.content = "第一章"});
  // The header's name wins over the one in the address: %E4%B9%A6 decodes to 书, so b.txt is saved
  // as 书.txt.
  server.serve_file(
      "/files/b.txt",
      {.content = "第二章",
       .headers = {{"Content-Disposition", "attachment; filename*=UTF-8''%E4%B9%A6.txt"}}});
  const std::pair<const char*, std::string> cases[] = {{"0", "a.txt"}, {"\uFF11", "书.txt"}};
  for (const auto& [typed, name] : cases) {
    EXPECT_EQ(open_downloads(std::string(typed) + "\n\n"),
              "正在加载下载页...\n" + downloads_screen + clear_feed() + "正在下载: " +
                  server.origin() + (name == "a.txt" ? "/files/1/a.txt" : "/files/b.txt") +
                  "\n已保存到: " + (headless.downloads() / name).string() + " (9 B)");
  }
  // back() is the request for the last file saved, so this has to come before the next
  // open_downloads adds requests.
  EXPECT_EQ(server.requests().back().headers.find("Referer")->second,
            server.origin() + "/download/7.html");
  // Only web addresses are fetched, in this mode too.
  EXPECT_EQ(open_downloads("5\n\n"),
            "正在加载下载页...\n" + downloads_screen + clear_feed() +
                "已拒绝下载: 只能下载 http 或 https 网址: javascript:alert(1)");
}

TEST_F(DownloadMenu, AChosenFolderTakesThePickEvenOnADesktop) {
  fake_link_handler handler;
  const temporary_folder chosen;
  server.serve_file("/files/1/a.txt", {.content = "第一章"});
  const auto pick = [&](const std::string& typed) {
    return talk(server, typed, [&](session& s) {
      // Nothing here creates this subfolder; saving has to do so.
      s.download_dir = (chosen.path() / "书库").string();
      download_menu(s, "/download/7.html");
    });
  };
  EXPECT_EQ(pick("0\n\n"), "正在加载下载页...\n" + downloads_screen + clear_feed() +
                               "正在下载: " + server.origin() + "/files/1/a.txt\n已保存到: " +
                               (chosen.path() / "书库" / "a.txt").string() + " (9 B)");
  EXPECT_FALSE(handler.started());
  // No file is served at this address, so the pick ends in the server's 404.
  EXPECT_EQ(pick("3\n\n"), "正在加载下载页...\n" + downloads_screen + clear_feed() + "正在下载: " +
                               server.origin() + "/download/d.txt\n下载失败: 服务器回应 404");
}

TEST_F(DownloadMenu, CtrlCStopsTheDownloadAloneAndTheBookScreenComesBack) {
  // Must be in place before the thread sends SIGINT, whose default action would end the test
  // process.
  const platform::interrupt_handling signals;
  serve_fixture_site(server);
  fault_server stalling(fault::stall, server.authority());
  server.serve_page("/download/1.html",
                    R"(<div class="panel"><div class="panel-body"><span class="downfile">)"
                    R"(<a href=")" +
                        stalling.origin() + R"(/book.txt">全集</a></span></div></div>)");
  const temporary_folder chosen;
  const std::filesystem::path part = chosen.path() / "book.txt.part";
  // Ctrl+C once the file has begun to arrive, while the server holds back the rest.
  std::thread reader_presses_ctrl_c([&] {
    // Waits at most 6000 times 10 ms, about a minute. The file is looked for again afterwards, so
    // no signal is sent if the download never began.
    for (int waited = 0; waited < 6000 && !std::filesystem::exists(part); ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (std::filesystem::exists(part)) kill(getpid(), SIGINT);
  });
  // d opens the downloads, 0 picks the file, the empty line answers the pause after the cancelled
  // download, and b leaves the book screen.
  const std::string output = talk(server, "d\n0\n\nb\n", [&](session& s) {
    s.download_dir = chosen.path().string();
    detail_menu(s, "/post/1.html");
  });
  // Joined before the checks, as destroying a thread that is still joinable ends the program.
  reader_presses_ctrl_c.join();
  const std::string cancelled = "正在下载: " + stalling.origin() +
                                "/book.txt\n下载失败: 已取消 (Ctrl+C); 未完成的文件保留为 " +
                                part.string();
  EXPECT_NE(output.find(cancelled), std::string::npos) << output;
  // Then the book screen, as after any pick, where "b" still works.
  const std::string after = output.substr(output.find(cancelled) + cancelled.size());
  EXPECT_TRUE(after.starts_with(clear_feed() + frame + "\n[ b ] 返回\n[ d ] 下载\n")) << after;
  EXPECT_TRUE(after.ends_with(prompt + clear_feed()));
  std::ifstream kept(part);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "<html>");
}

TEST_F(DownloadMenu, WhatRfc3986ForbidsIsEncodedForTheBrowserAndWhereTheAddressIsShown) {
  server.serve_page("/download/8.html", R"html(<div class="panel"><div class="panel-body">
<span class="downfile"><a href=" /files/a b|{x}'$&amp;.txt?q=书^`#片|
">A</a></span></div></div>)html");
  // The space and line break around the link are dropped and &amp; is read as &. Then the inner
  // space becomes %20, | becomes %7C and 书 becomes %E4%B9%A6, while the apostrophe, $ and & stay
  // as they are.
  const std::string address =
      server.origin() + "/files/a%20b%7C%7Bx%7D'$&.txt?q=%E4%B9%A6%5E%60#%E7%89%87%7C";
  const std::string entries = screen({frame, "[ b ] 返回", "[ 0 ] ['A']", frame});
  {
    fake_link_handler handler;
    EXPECT_EQ(open_downloads("0\n", "/download/8.html"),
              "正在加载下载页...\n" + entries + clear_feed());
    EXPECT_EQ(handler.arguments(), std::vector<std::string>{address});
  }
  // Without a browser the file is fetched instead, from the same form of the address.
  no_link_handler nothing;
  EXPECT_EQ(open_downloads("0\n\n", "/download/8.html"),
            "正在加载下载页...\n" + entries + clear_feed() +
                "无法启动浏览器, 改为直接下载\n正在下载: " + address +
                "\n下载失败: 服务器回应 404");
  // The fragment is shown to the reader but not sent: the request stops before the #.
  EXPECT_EQ(server.targets().back(), "/files/a%20b%7C%7Bx%7D'$&.txt?q=%E4%B9%A6%5E%60");
}

TEST_F(DownloadMenu, NumbersOutsideTheListPause) {
  // Seven entries are numbered 0 to 6, so 7 is the first past the end. After the pause the list is
  // drawn again without a second loading line.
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
  // Without a host in front, this link goes out as it stands and fails for lack of a scheme.
  EXPECT_EQ(open_downloads("b\n", "/files/7.html"),
            "正在加载下载页...\n请求出错,错误信息:Bad scheme\n");
}

TEST_F(DownloadMenu, AFailedFetchReturnsAtOnce) {
  // The output ends with the error line, with no list or prompt, so the b is not needed to leave.
  EXPECT_EQ(open_downloads("b\n", "/download/404.html"),
            "正在加载下载页...\n请求出错,错误代码:404\n");
}

}  // namespace
}  // namespace folvanta::testing
