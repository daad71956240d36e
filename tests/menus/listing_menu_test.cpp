// The title search prompt and the paged listings of a category or of search results.
#include <gtest/gtest.h>

#include "support/transcript.h"

namespace folvanta::testing {
namespace {

const std::string first_page = R"(<html><body>
<dl id="plist"><dt><a href="/post/1.html">第一本</a></dt><dd>简介</dd></dl>
<dl id="plist"><dt><a href="/post/2.html">第<b>二</b>本</a></dt></dl>
<dl id="plist"><dt><a>没有链接</a></dt></dl>
<dl id="plist"><dt><a href="/post/4.html"><img src="c.png"></a></dt></dl>
<dl id="plist wide"><dt><a href="/post/5.html">不算</a></dt></dl>
</body></html>)";
const std::string second_page =
    R"(<dl id="plist"><dt><a href="/post/20.html">第二页的书</a></dt></dl>)";
const std::string page_without_entries = "<html><body><p>空</p></body></html>";

std::vector<std::string> listing_body(const std::vector<std::string>& items, int page) {
  std::vector<std::string> body{frame, "[ b ] 返回"};
  for (std::size_t n = 0; n < items.size(); ++n) {
    body.push_back("[ " + std::to_string(n) + " ] " + items[n]);
  }
  if (items.empty()) body.push_back("没有更多内容了");
  body.insert(body.end(), {frame, "[ p ] p+页码进行翻页 例: p1",
                           "-------page " + std::to_string(page) + "-------"});
  return body;
}

const std::string page_one = screen(listing_body({"第一本", "第", "没有链接", ""}, 1));
const std::string search_prompt =
    clear_feed() + lines({frame, "[ b ] 返回", " 搜索请输入书名 ", frame}) + "请输入书名: ";

class Listing : public ::testing::Test {
 protected:
  std::string open_listing(const std::string& typed, const std::string& more_path = "/sort/x") {
    return talk(server, typed, [&](session& s) { more_menu(s, server.origin() + more_path); });
  }
  https_fixture server;
};

TEST_F(Listing, ShowsTheFirstTitlePieceOfEachEntry) {
  server.serve_page("/sort/x/page/1", first_page);
  EXPECT_EQ(open_listing("b\n"), "开始读取...\n读取完成!\n" + page_one + clear_feed());
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/sort/x/page/1"});
}

TEST_F(Listing, TurnsToThePageTypedAfterP) {
  server.serve_page("/sort/x/page/1", first_page);
  for (int page : {2, 3, 7}) server.serve_page("/sort/x/page/" + std::to_string(page), second_page);
  const std::tuple<const char*, const char*, int> cases[] = {
      {"p2", "2", 2}, {"p007", "007", 7}, {"p 3", " 3", 3}, {"p\uFF13", "\uFF13", 3}};
  for (const auto& [typed, shown, page] : cases) {
    EXPECT_EQ(open_listing(std::string(typed) + "\nb\n"),
              "开始读取...\n读取完成!\n" + page_one + clear_feed() + "正在加载第 " + shown +
                  " 页...\n" + screen(listing_body({"第二页的书"}, page)) + clear_feed())
        << typed;
    EXPECT_EQ(server.targets().back(), "/sort/x/page/" + std::to_string(page));
  }
}

TEST_F(Listing, NumbersChooseAmongTheEntriesOfThePageShown) {
  server.serve_page("/sort/x/page/1", first_page);
  server.serve_page("/sort/x/page/2", second_page);
  open_listing("p2\n0\nb\n");
  EXPECT_EQ(server.targets(),
            (std::vector<std::string>{"/sort/x/page/1", "/sort/x/page/2", "/post/20.html"}));
}

TEST_F(Listing, AnEntryOpensItsBookAndComesBackWithoutFetching) {
  server.serve_page("/sort/x/page/1", first_page);
  EXPECT_EQ(open_listing("1\nb\n"), "开始读取...\n读取完成!\n" + page_one + clear_feed() +
                                        "正在加载详情...\n请求出错,错误代码:404\n" + page_one +
                                        clear_feed());
  EXPECT_EQ(open_listing("2\n\nb\n"), "开始读取...\n读取完成!\n" + page_one + clear_feed() +
                                          "此条目没有链接" + page_one + clear_feed());
}

TEST_F(Listing, LinesThatAreNoPageNumberPause) {
  server.serve_page("/sort/x/page/1", first_page);
  for (const char* typed : {"P2", " p2", "p0", "p", "p-1", "pp2", "p99999999999999999999", "4"}) {
    EXPECT_EQ(open_listing(std::string(typed) + "\n\nb\n"), "开始读取...\n读取完成!\n" + page_one +
                                                                clear_feed() + no_such_command +
                                                                page_one + clear_feed())
        << typed;
  }
  EXPECT_EQ(server.targets().size(), 8u);  // page 1 once per opening, nothing more
}

TEST_F(Listing, AFailedOrEmptyPageClosesTheListing) {
  server.serve_page("/sort/x/page/1", first_page);
  server.serve_page("/sort/x/page/8", "");
  server.serve_page("/sort/empty/page/1", "");
  EXPECT_EQ(open_listing("p9\n"), "开始读取...\n读取完成!\n" + page_one + clear_feed() +
                                      "正在加载第 9 页...\n请求出错,错误代码:404\n");
  EXPECT_EQ(open_listing("p8\n"),
            "开始读取...\n读取完成!\n" + page_one + clear_feed() + "正在加载第 8 页...\n");
  EXPECT_EQ(open_listing("b\n", "/sort/none"), "开始读取...\n请求出错,错误代码:404\n");
  EXPECT_EQ(open_listing("b\n", "/sort/empty"), "开始读取...\n");
}

TEST_F(Listing, APageWithoutEntriesSaysSoAndStillTurns) {
  server.serve_page("/sort/x//page/1", page_without_entries);
  server.serve_page("/sort/x//page/2", second_page);
  const std::string empty = screen(listing_body({}, 1));
  EXPECT_EQ(open_listing("0\n\np2\nb\n", "/sort/x/"),
            "开始读取...\n读取完成!\n" + empty + clear_feed() + no_such_command + empty +
                clear_feed() + "正在加载第 2 页...\n" + screen(listing_body({"第二页的书"}, 2)) +
                clear_feed());
}

class Search : public ::testing::Test {
 protected:
  std::string search(const std::string& typed) { return talk(server, typed, search_book); }
  https_fixture server;
};

TEST_F(Search, SendsTheStrippedTitleAndShowsItsResults) {
  server.serve_page("/index.php", first_page);
  EXPECT_EQ(search("\u3000 斗 破  \nb\n  b  \n"),
            search_prompt + "开始读取...\n读取完成!\n" + page_one + clear_feed() + search_prompt);
  EXPECT_EQ(server.targets(),
            std::vector<std::string>{"/index.php?keyword=%e6%96%97+%e7%a0%b4&page=1"});
}

TEST_F(Search, TurnsPagesWithKeywordBeforePage) {
  server.serve_page("/index.php", first_page);
  search("cls\np12\nb\nb\n");
  EXPECT_EQ(server.targets(), (std::vector<std::string>{"/index.php?keyword=cls&page=1",
                                                        "/index.php?keyword=cls&page=12"}));
}

TEST_F(Search, ABlankTitleAsksAgain) {
  EXPECT_EQ(search("   \nignored\n\u3000\u3000\n\nb\n"),
            search_prompt + "书名不能为空!" + search_prompt + "书名不能为空!" + search_prompt);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Search, NoResultsReturnsToThePrompt) {
  server.serve_page("/index.php", "");
  EXPECT_EQ(search("无此书\nb\n"), search_prompt + "开始读取...\n" + search_prompt);
}

}  // namespace
}  // namespace folvanta::testing
