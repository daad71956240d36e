// The latest list.
#include <gtest/gtest.h>

#include "support/transcript.h"

namespace folvanta::testing {
namespace {

const std::string latest_page = R"(<html><body><div class="wrap"><div id="content"><ul>
<li><a href="/post/1.html"><img src="c.png"></a><a href="/post/9.html">图后的文字</a></li>
<li><a href="/post/2.html">第二本</a> <span>12-01</span></li>
<li><span>没有链接</span></li>
</ul></div></div></body></html>)";

const std::string latest_screen = screen({frame, "[ b ] 返回", "-------最新列表-------",
                                          "[ 0 ] 图后的文字", "[ 1 ] 第二本", "[ 2 ] ", frame});

class LatestList : public ::testing::Test {
 protected:
  std::string open_latest(const std::string& typed) {
    return talk(server, typed, [](session& s) { new_menu(s); });
  }
  https_fixture server;
};

TEST_F(LatestList, ListsTheLatestPageWhateverLinkOpenedIt) {
  server.serve_page("/map.html", latest_page);
  EXPECT_EQ(open_latest("b\n"), "开始读取...\n读取完成!\n" + latest_screen + clear_feed());
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/map.html"});
}

TEST_F(LatestList, AnEntryOpensItsFirstLinkEvenWhenItsTitleComesFromTheNext) {
  server.serve_page("/map.html", latest_page);
  for (const char* typed : {"0", " 0", "+0"}) {
    EXPECT_EQ(open_latest(std::string(typed) + "\nb\n"),
              "开始读取...\n读取完成!\n" + latest_screen + clear_feed() +
                  "正在加载详情...\n请求出错,错误代码:404\n" + latest_screen + clear_feed());
    EXPECT_EQ(server.targets().back(), "/post/1.html");
  }
}

TEST_F(LatestList, OtherLinesPause) {
  server.serve_page("/map.html", latest_page);
  const std::pair<const char*, std::string> cases[] = {
      {"B", no_such_command}, {"3", no_such_command}, {"2", "此条目没有链接"}};
  for (const auto& [typed, message] : cases) {
    EXPECT_EQ(open_latest(std::string(typed) + "\n\nb\n"),
              "开始读取...\n读取完成!\n" + latest_screen + clear_feed() + message + latest_screen +
                  clear_feed());
  }
}

TEST_F(LatestList, AnEmptyPageIsNoFailure) {
  server.serve_page("/map.html", "");
  const std::string empty = screen({frame, "[ b ] 返回", "-------最新列表-------", frame});
  EXPECT_EQ(open_latest("0\n\nb\n"), "开始读取...\n读取完成!\n" + empty + clear_feed() +
                                         no_such_command + empty + clear_feed());
}

TEST_F(LatestList, AFailedFetchReturnsAtOnce) {
  EXPECT_EQ(open_latest("b\n"), "开始读取...\n请求出错,错误代码:404\n");
}

}  // namespace
}  // namespace folvanta::testing
