// The book detail screen: title, size and description of one book page.
#include <gtest/gtest.h>

#include "support/transcript.h"

namespace folvanta::testing {
namespace {

// The information paragraph holds seven pieces: the size behind a 9-character label, a piece shown
// nowhere, a bare line break, ideographic spaces, a sentence wrapped in white space, blanks, and a
// second sentence.
const std::string book_page = R"(<html><body>
<h1>  斗破<small>作者 天蚕</small>苍穹 </h1>
<div id="content"><div>导航</div><div><p>简介</p><p>文件大小文件大小：12.5 MB<br/>不显示的作者行<br/>
<br/>　　<br/>　　第一句。
<br/>   <br/>第二句</p></div></div>
<div class="pagefujian"><div class="down_2"><a title="点击下载" href="/download/1.html">下载</a>
</div></div></body></html>)";

const std::string book_screen =
    screen({frame, "[ b ] 返回", "[ d ] 下载", "[ 标题 ] 斗破苍穹", "[ 大小 ] 12.5 MB", "[ 详情 ]",
            "第一句。", "第二句", frame});

class DetailMenu : public ::testing::Test {
 protected:
  std::string open_book(const std::string& link, const std::string& typed) {
    return talk(server, typed, [&](session& s) { detail_menu(s, link); });
  }
  https_fixture server;
};

TEST_F(DetailMenu, ShowsTitleSizeAndDescription) {
  server.serve_page("/post/1.html", book_page);
  EXPECT_EQ(open_book("/post/1.html", "b\n"), "正在加载详情...\n" + book_screen + clear_feed());
  // "b" was typed ahead: the download page is not fetched ahead.
  EXPECT_EQ(server.targets(), (std::vector<std::string>{"/post/1.html"}));
}

TEST_F(DetailMenu, AnAbsoluteLinkIsFetchedUnchanged) {
  server.serve_page("/book/1", book_page);
  EXPECT_EQ(open_book(server.origin() + "/book/1", "b\n"),
            "正在加载详情...\n" + book_screen + clear_feed());
}

TEST_F(DetailMenu, AFailedFetchReturnsAtOnce) {
  EXPECT_EQ(open_book("/post/404.html", "b\n"), "正在加载详情...\n请求出错,错误代码:404\n");
}

struct layout_case {
  const char* name;
  std::string page;
  std::vector<std::string> body;
};

TEST_F(DetailMenu, OddPagesStillShowASoundScreen) {
  const layout_case cases[] = {
      {"no information, no h1",
       "<p>nothing</p>",
       {frame, "[ b ] 返回", "[ d ] 下载", "[ 标题 ] ", "[ 大小 ] ", "[ 详情 ]", frame}},
      {"empty body",
       "",
       {frame, "[ b ] 返回", "[ d ] 下载", "[ 标题 ] ", "[ 大小 ] ", "[ 详情 ]", frame}},
      {"size cut by code points, line break kept, two h1",
       R"(<h1>上</h1><h1>下</h1><div id="content"><div></div><div><p></p><p>)"
       "\u3000\u3000小说文件大小：\u3000\u30003 MB\n<br/>作者</p></div></div>",
       {frame, "[ b ] 返回", "[ d ] 下载", "[ 标题 ] 上下",
        "[ 大小 ] \u3000\u30003 MB\n"
        "",
        "[ 详情 ]", frame}},
      {"short size piece",
       R"(<div id="content"><div></div><div><p></p><p>大小：1</p></div></div>)",
       {frame, "[ b ] 返回", "[ d ] 下载", "[ 标题 ] ", "[ 大小 ] ", "[ 详情 ]", frame}},
  };
  for (const auto& c : cases) {
    server.serve_page("/post/odd.html", c.page);
    EXPECT_EQ(open_book("/post/odd.html", "b\n"),
              "正在加载详情...\n" + screen(c.body) + clear_feed())
        << c.name;
  }
}

TEST_F(DetailMenu, CommandsAreExact) {
  server.serve_page("/post/1.html", book_page);
  for (const char* typed : {"D", " d", "d ", "b ", "0", "cls "}) {
    EXPECT_EQ(open_book("/post/1.html", std::string(typed) + "\n\nb\n"),
              "正在加载详情...\n" + book_screen + clear_feed() + no_such_command + book_screen +
                  clear_feed())
        << typed;
  }
}

TEST_F(DetailMenu, DownloadAndBackRedrawsWithoutFetchingTheBookAgain) {
  server.serve_page("/post/1.html", book_page);
  server.serve_page("/download/1.html", "<p>no entries</p>");
  const std::string empty_downloads = screen({frame, "[ b ] 返回", frame});
  EXPECT_EQ(open_book("/post/1.html", "d\nb\nd\nb\nb\n"),
            "正在加载详情...\n" + book_screen + clear_feed() + "正在加载下载页...\n" +
                empty_downloads + clear_feed() + book_screen + clear_feed() +
                "正在加载下载页...\n" + empty_downloads + clear_feed() + book_screen +
                clear_feed());
  EXPECT_EQ(server.targets(),
            (std::vector<std::string>{"/post/1.html", "/download/1.html", "/download/1.html"}));
}

TEST_F(DetailMenu, DownloadWithoutALinkPausesAndFetchesNothing) {
  server.serve_page("/post/2.html", "<h1>无链接</h1>");
  const std::string screen_without_link = screen(
      {frame, "[ b ] 返回", "[ d ] 下载", "[ 标题 ] 无链接", "[ 大小 ] ", "[ 详情 ]", frame});
  EXPECT_EQ(open_book("/post/2.html", "d\n\nb\n"), "正在加载详情...\n" + screen_without_link +
                                                       clear_feed() + "此书没有下载链接" +
                                                       screen_without_link + clear_feed());
  EXPECT_EQ(server.targets().size(), 1u);
}

}  // namespace
}  // namespace folvanta::testing
