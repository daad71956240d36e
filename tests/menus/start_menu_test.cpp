// The start menu and the category list, driven as a user drives them.
#include <gtest/gtest.h>

#include "support/transcript.h"

namespace folvanta::testing {
namespace {

std::string home_page_with(const std::vector<std::string>& titles) {
  std::string html = R"(<html><body><div class="wrap">)";
  for (const std::string& title : titles) {
    html += R"(<div class="mlist"><div class="title"><strong>)" + title + "</strong></div></div>";
  }
  return html + "</div></body></html>";
}

std::vector<std::string> category_list_body(const std::vector<std::string>& listed) {
  std::vector<std::string> body{frame, "[ q ] 退出"};
  for (std::size_t n = 0; n < listed.size(); ++n) {
    body.push_back("[ " + std::to_string(n) + " ] " + listed[n]);
  }
  body.push_back(frame);
  return body;
}

const std::string start_screen = screen(start_menu_body());

class StartMenu : public ::testing::Test {
 protected:
  https_fixture server;
};

TEST_F(StartMenu, QuitEndsTheRunWithoutFetching) {
  EXPECT_EQ(talk(server, "q\n"), start_screen + clear_feed() + "退出\n");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(StartMenu, ClsRedrawsAfterAnEmptyLine) {
  EXPECT_EQ(talk(server, "cls\nq\n"),
            start_screen + clear_feed() + "\n" + start_screen + clear_feed() + "退出\n");
}

TEST_F(StartMenu, AnyOtherLinePausesAndTheLineTypedAtThePauseIsDiscarded) {
  for (const char* typed : {"Q", " q", "q ", "", "CLS", "cls ", " 0", "00", "+0", "退出"}) {
    EXPECT_EQ(
        talk(server, std::string(typed) + "\nq\nq\n"),
        start_screen + clear_feed() + no_such_command + start_screen + clear_feed() + "退出\n")
        << '"' << typed << '"';
  }
}

TEST_F(StartMenu, EndOfInputEndsTheRunQuietly) {
  EXPECT_EQ(talk(server, ""), start_screen);
  EXPECT_EQ(talk(server, "x\n"), start_screen + clear_feed() + no_such_command);
}

TEST_F(StartMenu, SearchAndBackDrawsTheStartMenuAgainWithNothingLoaded) {
  const std::string search_prompt =
      clear_feed() + lines({frame, "[ b ] 返回", " 搜索请输入书名 ", frame}) + "请输入书名: ";
  EXPECT_EQ(talk(server, "s\nb\nq\n"),
            start_screen + clear_feed() + search_prompt + start_screen + clear_feed() + "退出\n");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(StartMenu, LoadListsAllCategoryTitlesButTheLast) {
  server.serve_page("/", home_page_with({"玄幻", "武侠", " 都市 ", "历史", "科幻"}));
  const std::string list = screen(category_list_body({"玄幻", "武侠", " 都市 ", "历史"}));
  EXPECT_EQ(talk(server, "0\n4\nq\nq\n"), start_screen + clear_feed() + "开始读取...\n读取完成!\n" +
                                              list + clear_feed() + no_such_command + list +
                                              clear_feed() + "再见~\n");
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/"});
}

TEST_F(StartMenu, ACategoryListWithoutEntriesAfterAFailedOrEmptyLoad) {
  const std::string empty_list = screen(category_list_body({}));
  const std::pair<fixture_response, std::string> cases[] = {
      {{.status = 404}, "请求出错,错误代码:404\n"},
      {{.status = 500}, "请求出错,错误代码:500\n"},
      {{.body = ""}, "读取完成!\n"},
      {{.body = home_page_with({"唯一"})}, "读取完成!\n"},
      {{.body = "<p>no categories here</p>"}, "读取完成!\n"},
  };
  for (const auto& [response, outcome] : cases) {
    server.serve("/", response);
    EXPECT_EQ(talk(server, "0\n0\nx\nq\n"),
              start_screen + clear_feed() + "开始读取...\n" + outcome + empty_list + clear_feed() +
                  no_such_command + empty_list + clear_feed() + "再见~\n");
  }
}

TEST_F(StartMenu, ANumberOpensItsCategoryAndBackShowsTheSameListWithoutFetching) {
  server.serve_page("/", home_page_with({"玄幻", "武侠", "尾"}));
  const std::string list = screen(category_list_body({"玄幻", "武侠"}));
  const std::string empty_category = screen({frame, "[ b ] 返回", frame});
  for (const char* typed : {"1", " 1 ", "+1", "01", "\uFF11"}) {
    EXPECT_EQ(talk(server, std::string("0\n") + typed + "\nb\nq\n"),
              start_screen + clear_feed() + "开始读取...\n读取完成!\n" + list + clear_feed() +
                  empty_category + clear_feed() + list + clear_feed() + "再见~\n")
        << typed;
  }
  EXPECT_EQ(server.targets().size(), 5u);  // one home page per run, nothing more
}

TEST_F(StartMenu, TheUnreachableCategoryNumbersPause) {
  server.serve_page("/", home_page_with({"玄幻", "武侠", "尾"}));
  const std::string list = screen(category_list_body({"玄幻", "武侠"}));
  for (const char* typed : {"2", "-1", "1.0", "99999999999999999999"}) {
    EXPECT_EQ(talk(server, std::string("0\n") + typed + "\nx\nq\n"),
              start_screen + clear_feed() + "开始读取...\n读取完成!\n" + list + clear_feed() +
                  no_such_command + list + clear_feed() + "再见~\n")
        << typed;
  }
}

// The HTML parser already drops ESC and BEL; C1 controls such as the one-character CSI are left to
// the console.
TEST_F(StartMenu, PageTextCannotDriveTheTerminal) {
  server.serve_page("/", home_page_with({"\x1b]0;owned\x07\x1b[2J", "\u009B31m\u0085", "尾"}));
  const std::string list = screen(category_list_body({"]0;owned[2J", "\uFFFD31m\uFFFD"}));
  EXPECT_EQ(talk(server, "0\nq\n"), start_screen + clear_feed() + "开始读取...\n读取完成!\n" +
                                        list + clear_feed() + "再见~\n");
}

}  // namespace
}  // namespace folvanta::testing
