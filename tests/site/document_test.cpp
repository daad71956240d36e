#include "site/document.h"

#include <gtest/gtest.h>

namespace folvanta {
namespace {

using strings = std::vector<std::string>;

TEST(ParsePage, TextWithoutARootElementGivesTheEmptyDocument) {
  for (const char* text : {"", "   ", "<!-- only a comment -->", "\xEF\xBB\xBF"}) {
    const document page = parse_page(text);
    EXPECT_TRUE(page.empty()) << text;
    EXPECT_TRUE(query_texts(page, ".//text()").empty());
    EXPECT_TRUE(query_elements(page, ".//div").empty());
  }
}

TEST(ParsePage, TextIsUtf8WhateverThePageDeclares) {
  const document page = parse_page(
      R"(<html><head><meta charset="gbk"><meta http-equiv="Content-Type" )"
      R"(content="text/html; charset=big5"></head><body><h1>斗破苍穹</h1></body></html>)");
  EXPECT_EQ(query_texts(page, ".//h1/text()"), strings{"斗破苍穹"});
}

TEST(ParsePage, CarriageReturnsBecomeLineFeeds) {
  const document page = parse_page("<p>a\r\nb\rc</p>");
  EXPECT_EQ(query_texts(page, ".//p/text()"), strings{"a\nb\nc"});
}

TEST(ParsePage, DeepNestingKeepsTheRestOfThePage) {
  std::string html = "<html><body>";
  for (int i = 0; i < 5000; ++i) html += "<div>";
  html += "<h1>deep</h1>";
  const document page = parse_page(html);
  EXPECT_EQ(query_texts(page, ".//h1/text()"), strings{"deep"});
}

TEST(Query, GivesTextPiecesAndAttributesInDocumentOrder) {
  const document page = parse_page(
      "<div id='a'><p>one<br/>two <b>bold</b> three &amp; four</p><a href='/x?a=1&amp;b=2'>l</a>"
      "</div>");
  EXPECT_EQ(query_texts(page, ".//p/text()"), (strings{"one", "two ", " three & four"}));
  EXPECT_EQ(query_texts(page, ".//a/@href"), strings{"/x?a=1&b=2"});
  EXPECT_EQ(query_texts(page, ".//p//text()").size(), 4u);
}

TEST(Query, OnAnElementSeesOnlyWhatIsInsideIt) {
  const document page = parse_page(
      "<ul><li class='x'><a>first</a></li><li class='x'><a>second</a></li></ul><a>outside</a>");
  const std::vector<element> items = query_elements(page, ".//li");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(query_texts(items[1], ".//a/text()"), strings{"second"});
  EXPECT_EQ(query_texts(page, ".//a/text()").size(), 3u);
  EXPECT_EQ(first_text(items[0], ".//a/text()"), "first");
  EXPECT_EQ(first_text(items[0], ".//nothing/text()"), "");
}

TEST(Query, AttributeTestsCompareTheWholeValue) {
  const document page = parse_page("<div class='panel'>a</div><div class='panel wide'>b</div>");
  EXPECT_EQ(query_texts(page, R"(.//div[@class="panel"]/text())"), strings{"a"});
}

TEST(Query, AnElementKeepsItsDocumentAlive) {
  std::vector<element> kept;
  {
    const document page = parse_page("<p>still here</p>");
    kept = query_elements(page, ".//p");
  }
  EXPECT_EQ(query_texts(kept.front(), "text()"), strings{"still here"});
}

TEST(Query, FirstTextOfEachTakesEveryKindOfElement) {
  const document page = parse_page("<ul><li><a>one</a><a>two</a></li><li>none</li></ul>");
  const document other = parse_page("<li><a>elsewhere</a></li>");
  std::vector<element> items = query_elements(page, ".//li");
  items.insert(items.begin(), document().root());  // no document and no node at all
  items.push_back(query_elements(other, ".//li").front());
  items.push_back(document().root());
  EXPECT_EQ(first_text_of_each(items, ".//a/text()"), (strings{"", "one", "", "elsewhere", ""}));
  EXPECT_EQ(first_text_of_each({}, ".//a/text()"), strings{});
}

TEST(Query, AStringExpressionGivesItsOneText) {
  const document page = parse_page("<p><a href='/x'><b>斗</b>破<!-- no -->苍穹</a></p>");
  const std::vector<element> links = query_elements(page, ".//a");
  EXPECT_EQ(query_texts(links.front(), "string(.)"), strings{"斗破苍穹"});
  EXPECT_EQ(first_text_of_each(links, "string(.)"), strings{"斗破苍穹"});
  EXPECT_EQ(first_text(page.root(), "string(.//nothing)"), "");
}

TEST(Query, AnInvalidExpressionYieldsNothing) {
  const document page = parse_page("<p>x</p>");
  EXPECT_TRUE(query_texts(page, ".//p[").empty());
}

}  // namespace
}  // namespace folvanta
