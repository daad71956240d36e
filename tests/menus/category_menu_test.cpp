// The category menu: the books of one category block of the home page.
#include <gtest/gtest.h>

#include "support/transcript.h"

namespace folvanta::testing {
namespace {

std::string home_page(const std::string& origin) {
  return R"(<html><body><div class="wrap">
<div class="mlist c1"><div class="title"><strong>玄幻</strong>
  <a href=")" +
         origin + R"(/sort/xuanhuan">更多</a><a href="/second">又一个</a></div>
  <div class="box"><ul>
    <li><a href="/post/1.html">斗破苍穹</a></li>
    <li><a href="/post/2.html"><b>武</b>动乾坤</a></li>
    <li><a>没有地址</a></li>
    <li><a href="/post/3.html"><img src="cover.jpg"></a></li>
    <li><a href=")" +
         origin + R"(/post/4.html">  前后空格 </a></li>
  </ul></div></div>
<div class="mlist"><div class="title"><strong>最新</strong><a href="map.html">更多</a></div>
  <div class="box"><ul><li><a href="/post/5.html">五</a></li></ul></div></div>
<div class="mlist"><div class="title"><strong>无更多</strong><a href="/map.html">更多</a></div>
  <div class="box"><ul></ul></div></div>
<div class="mlist"><div class="title"><strong>没有更多链接</strong></div></div>
<div class="links"><div class="title"><strong>友情链接</strong></div></div>
</div></body></html>)";
}

class CategoryMenu : public ::testing::Test {
 protected:
  std::string open_category(std::size_t index, const std::string& typed) {
    return talk(
        server, typed, [index](session& s) { category_menu(s, index); },
        home_page(server.origin()));
  }
  https_fixture server;
};

const std::string first_category = screen({frame, "[ b ] 返回", "[ m ] 更多", "[ 0 ] 斗破苍穹",
                                           "[ 1 ] 武动乾坤", "[ 2 ] ", "[ 3 ]   前后空格 ", frame});

TEST_F(CategoryMenu, ListsOneLinePerBookLinkWithItsWholeTitle) {
  EXPECT_EQ(open_category(0, "b\n"), first_category + clear_feed());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CategoryMenu, ANumberOpensTheBookItsLineNames) {
  const std::string failed_book = "正在加载详情...\n请求出错,错误代码:404\n";
  for (const char* typed : {"1", " 1", "+1", "\uFF11"}) {
    EXPECT_EQ(open_category(0, std::string(typed) + "\nb\n"),
              first_category + clear_feed() + failed_book + first_category + clear_feed());
  }
  open_category(0, "3\n2\n");
  const auto targets = server.targets();
  EXPECT_EQ(targets.front(), "/post/2.html");
  EXPECT_EQ(targets[targets.size() - 2], "/post/4.html");  // an absolute link is fetched unchanged
  EXPECT_EQ(targets.back(), "/post/3.html");
}

TEST_F(CategoryMenu, MoreOpensTheListingOfTheFirstMoreLink) {
  EXPECT_EQ(open_category(0, "m\nb\n"), first_category + clear_feed() + "开始读取...\n" +
                                            "请求出错,错误代码:404\n" + first_category +
                                            clear_feed());
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/sort/xuanhuan/page/1"});
}

TEST_F(CategoryMenu, MoreOpensTheLatestListOnlyForExactlyMapHtml) {
  open_category(1, "m\nm\nb\n");
  EXPECT_EQ(server.targets(), (std::vector<std::string>{"/map.html", "/map.html"}));
  // "/map.html" is not "map.html": it is fetched as a listing, which needs a full address.
  const std::string third = screen({frame, "[ b ] 返回", "[ m ] 更多", frame});
  const std::string output = open_category(2, "m\nb\n");
  EXPECT_TRUE(output.starts_with(third + clear_feed() + "开始读取...\n请求出错,错误信息:"))
      << output;
}

TEST_F(CategoryMenu, WithoutMoreLinksMIsNoCommand) {
  const std::string bare = screen({frame, "[ b ] 返回", frame});
  for (std::size_t index : {3u}) {  // no more link
    EXPECT_EQ(open_category(index, "m\nq\n0\nx\nb\n"), bare + clear_feed() + no_such_command +
                                                           bare + clear_feed() + no_such_command +
                                                           bare + clear_feed())
        << index;
  }
}

TEST_F(CategoryMenu, CommandsAreExact) {
  for (const char* typed : {"m ", "B", "4", "-1", "cls "}) {
    EXPECT_EQ(open_category(0, std::string(typed) + "\n\nb\n"),
              first_category + clear_feed() + no_such_command + first_category + clear_feed())
        << typed;
  }
}

}  // namespace
}  // namespace folvanta::testing
