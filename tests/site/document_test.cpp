#include "site/document.h"

#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "platform/interrupt.h"
#include "site/page_work.h"
#include "site/probe_page.h"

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

// Broken pages with unclosed tags nest deeply and are read whole; past a depth no real page
// reaches, the rest of the page is dropped (as libxml2 does past its own limit), so that no page
// can make the reading of it cost what it likes.
TEST(ParsePage, NestingIsReadToAFiniteDepth) {
  const auto nested = [](int depth) {
    std::string html = "<html><body><h2>top</h2>";
    for (int i = 0; i < depth; ++i) html += "<div>";
    return html + "<h1>deep</h1>";
  };
  const document broken = parse_page(nested(2000));
  EXPECT_EQ(query_texts(broken, ".//h1/text()"), strings{"deep"});
  const document hostile = parse_page(nested(100000));
  EXPECT_EQ(query_texts(hostile, ".//h2/text()"), strings{"top"});
  EXPECT_TRUE(query_texts(hostile, ".//h1/text()").empty());
  EXPECT_LE(std::stoi(query_texts(hostile, "string(count(.//div))").front()), deepest_nesting);
}

// Every evaluation has an operation limit: an expression that costs the square of the page finds
// nothing, as a key that matches nothing does, and a linear one on the same page still works.
TEST(Query, AnExpressionOverTheOperationLimitFindsNothing) {
  const document& page = cost_probe_page();
  EXPECT_TRUE(query_texts(page, "string(count(//*[count(//*) > 0]))").empty());
  EXPECT_TRUE(query_elements(page, "//li[count(//li) > count(preceding::li)]").empty());
  EXPECT_EQ(query_elements(page, ".//li").size(), 2400u);
}

// The reading of one page keeps to its bounds: once the page's operations are spent, the deadline
// has passed or Ctrl+C came, queries find nothing and the parse stops; the last two say why, as a
// fetch stopped then says it.
TEST(PageWork, QueriesAndTheParseStopAtThePagesBounds) {
  const std::string html = "<ul>" + std::string(100, 'x') + "<li>a</li><li>b</li></ul>";
  {
    page_work work(page_work::clock::now() + std::chrono::hours(1), std::chrono::seconds(120));
    EXPECT_EQ(query_texts(parse_page(html), ".//li/text()"), (strings{"a", "b"}));
    work.spent(page_operation_budget);
    EXPECT_TRUE(query_texts(parse_page(html), ".//li/text()").empty());
    EXPECT_FALSE(work.failure());
  }
  {
    const page_work work(page_work::clock::now(), std::chrono::seconds(120));
    std::string big;
    for (int i = 0; i < 5000; ++i) big += "<p>x</p>";
    EXPECT_LT(query_elements(parse_page(big), ".//p").size(), 5000u);
    ASSERT_TRUE(work.failure());
    EXPECT_EQ(work.failure()->kind, failure_kind::deadline);
    EXPECT_EQ(work.failure()->reason, "页面在 120 秒内没有读完");
  }
  const platform::interrupt_handling interrupts;
  const page_work work(page_work::clock::now() + std::chrono::hours(1), std::chrono::seconds(120));
  std::raise(SIGINT);
  EXPECT_TRUE(query_texts(parse_page(html), ".//li/text()").empty());
  ASSERT_TRUE(work.failure());
  EXPECT_EQ(work.failure()->kind, failure_kind::cancelled);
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
