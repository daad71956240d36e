/*
 * Feeds short texts to find_chapters and compares the resulting list of sections: titles, kinds,
 * bodies, the rule chosen and the chapter count. The texts cover volumes, contents lists, repeated
 * and false headings, books without headings, and chapters too long for one page. split_body,
 * which cuts a body by size, is tested by itself with limits small enough to count by hand. The
 * last test passes the sections on to numbering_problems, so it depends on the outline being right
 * first.
 */
#include "ebook/outline.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ebook/heading_scan.h"
#include "ebook/xhtml.h"

namespace folvanta::ebook {
namespace {

// Shows the outline as a flat list in which two leading spaces mean that the section belongs to a
// volume, so one comparison checks order, titles and nesting.
std::vector<std::string> titles(const book_outline& outline) {
  std::vector<std::string> seen;
  for (const section& page : outline.sections) {
    seen.push_back((page.in_volume ? "  " : "") + page.title);
  }
  return seen;
}

using titles_list = std::vector<std::string>;

TEST(FindChapters, PutsTextBeforeTheFirstHeadingInAPrefaceAndChaptersUnderTheirVolumes) {
  const book_outline outline = find_chapters(
      "书名：山外青山\n作者：无名氏\n\n"
      "楔子\n\u3000\u3000那年冬天。\n"
      "第一卷 少年游\n\u3000\u3000卷首语。\n"
      "第一章 出山\n\u3000\u3000他走了。\n"
      "第二章 下山\n\u3000\u3000他又走了。\n"
      "第二卷 江湖远\n"
      "第三章 入城\n\u3000\u3000城里很热闹。\n"
      "番外 旧事\n\u3000\u3000很久以前。\n");
  EXPECT_EQ(titles(outline),
            (titles_list{"前言", "楔子", "第一卷 少年游", "  第一章 出山", "  第二章 下山",
                         "第二卷 江湖远", "  第三章 入城", "  番外 旧事"}));
  EXPECT_EQ(outline.rule, "第N章");
  // The preface, the prologue, three chapters and the side story; the two volumes are sections but
  // not chapters.
  EXPECT_EQ(outline.chapter_count, 6u);
  // A body keeps its blank lines and indents as they stand in the text; only the heading line is
  // left out.
  EXPECT_EQ(outline.sections[0].body, "书名：山外青山\n作者：无名氏\n\n");
  EXPECT_EQ(outline.sections[2].kind, section_kind::volume);
  EXPECT_EQ(outline.sections[2].body, "\u3000\u3000卷首语。\n");
  EXPECT_EQ(outline.sections[3].body, "\u3000\u3000他走了。\n");
}

// A text and the exact section titles expected from it, in the form that titles() gives.
struct contents_case {
  std::string_view name;
  std::string text;
  titles_list titles;
};

// The book's own contents list, in the shapes books give it: one section, never one chapter per
// line, titled as the text titles it.
TEST(FindChapters, TakesTheBooksOwnContentsListAsOneSection) {
  // A run of headings is a contents list when later headings repeat it, by title or, as in the
  // fourth case, by number alone: "第一章" stands for "第一章 出山". The last case has the same run of
  // bare headings but nothing after it that they name, so they stay chapters. An untitled list
  // gets the title 目录, while one with a title line keeps its spelling, even with a blank inside.
  const std::vector<contents_case> cases{
      {"titled list",
       "书名：山外青山\n\n目录\n第一章 出山\n第二章 下山\n第三章 入城\n\n"
       "第一章 出山\n正文一。\n第二章 下山\n正文二。\n第三章 入城\n正文三。\n",
       {"前言", "目录", "第一章 出山", "第二章 下山", "第三章 入城"}},
      {"untitled, blank lines between",
       "第1章 出山\n\n第2章 下山\n\n第3章 入城\n\n第4章 归来\n\n"
       "第1章 出山\n正文。\n第2章 下山\n正文。\n第3章 入城\n正文。\n第4章 归来\n正文。\n",
       {"目录", "第1章 出山", "第2章 下山", "第3章 入城", "第4章 归来"}},
      {"spaced title, volumes and an afterword",
       "目 录\n第一卷 少年\n第一章 出山\n第二章 下山\n后记\n"
       "第一卷 少年\n第一章 出山\n正文。\n第二章 下山\n正文。\n后记\n谢谢。\n",
       {"目 录", "第一卷 少年", "  第一章 出山", "  第二章 下山", "后记"}},
      {"list named by number, titles differ",
       "《山外青山》目录\n第一章\n第二章\n第三章\n第一章 出山\n正文。\n第二章 下山\n正文。\n"
       "第三章 入城\n正文。\n",
       {"《山外青山》目录", "第一章 出山", "第二章 下山", "第三章 入城"}},
      {"empty chapters that name nothing after them stay chapters",
       "第1章\n第2章\n第3章\n正文。\n",
       {"第1章", "第2章", "第3章"}},
  };
  for (const contents_case& test : cases) {
    const book_outline outline = find_chapters(test.text);
    EXPECT_EQ(titles(outline), test.titles) << test.name;
    for (const section& page : outline.sections) {
      if (page.kind != section_kind::contents) continue;
      // The third list names a volume itself, which must not draw the list into that volume.
      EXPECT_FALSE(page.in_volume) << test.name;
      // The two lists titled 目录 number their chapters differently, 第一章 and 第1章, so only 第 is
      // common to both.
      EXPECT_NE(page.body.find(page.title == "目录" ? "第" : "第一章"), std::string_view::npos)
          << test.name;
    }
  }
  const book_outline listed = find_chapters(cases[0].text);
  EXPECT_EQ(listed.chapter_count, 4u);  // 前言 and three chapters; the list is none
  // The title line is not part of the body, but the blank line that ends the list is.
  EXPECT_EQ(listed.sections[1].body, "第一章 出山\n第二章 下山\n第三章 入城\n\n");
}

// The side story stays in the volume, while the afterword and the appendix leave it, although no
// new volume begins.
TEST(FindChapters, PutsAfterwordsAndAppendicesAtBookLevelAfterTheLastVolume) {
  const book_outline outline = find_chapters(
      "第一卷 风起\n第一章 出山\n正文。\n第二章 下山\n正文。\n番外 旧事\n正文。\n"
      "后记\n写完了。\n附录 人物表\n张三。\n");
  EXPECT_EQ(titles(outline), (titles_list{"第一卷 风起", "  第一章 出山", "  第二章 下山",
                                          "  番外 旧事", "后记", "附录 人物表"}));
}

TEST(FindChapters, RefusesABookOfMoreSectionsThanAReaderCanList) {
  std::string text;
  // The loop includes section_limit itself, so there is exactly one heading too many. The text
  // under each keeps them from reading as a contents list.
  for (std::size_t i = 0; i <= section_limit; ++i) text += "第" + std::to_string(i + 1) + "章\nx\n";
  EXPECT_THROW(find_chapters(text), too_many_sections);
}

// 集 is a volume unit to the heading rule, but volumes without any chapter would leave a book with
// no chapters, so they are turned into chapters.
TEST(FindChapters, TakesVolumeUnitsForChaptersWhenNothingStandsUnderThem) {
  const book_outline outline = find_chapters("第一集 开始\n正文。\n第二集 结束\n正文。\n");
  EXPECT_EQ(titles(outline), (titles_list{"第一集 开始", "第二集 结束"}));
  EXPECT_EQ(outline.sections[0].kind, section_kind::chapter);
}

TEST(FindChapters, ChoosesTheRuleWithTheMostHeadings) {
  // Two lines look like 第N章 by chance; four are "N、标题" headings.
  const book_outline outline = find_chapters(
      "1、初入江湖\n他说起了第一章\n第一章\n正文。\n2、再入江湖\n正文。\n3、三入江湖\n正文。\n"
      "4、四入江湖\n第二章\n正文。\n");
  EXPECT_EQ(outline.rule, "N、标题");
  EXPECT_EQ(titles(outline),
            (titles_list{"1、初入江湖", "2、再入江湖", "3、三入江湖", "4、四入江湖"}));
}

TEST(FindChapters, AWeakRuleNeedsSeveralHeadingsToWin) {
  // Two numbered lines are too few for this rule, while the four in the test before are enough.
  // With no rule chosen, the whole text becomes one numbered part.
  const book_outline outline = find_chapters("做法如下。\n1、洗菜\n2、切菜\n然后就好了。\n");
  EXPECT_EQ(outline.rule, "");
  EXPECT_EQ(titles(outline), (titles_list{"第 1 部分"}));
}

TEST(FindChapters, NeverTakesALineThatGoesOnFromTheOneBefore) {
  // The colon before the first 第二章 makes that line a quotation; the second one follows a finished
  // sentence and a blank line.
  const book_outline outline = find_chapters(
      "第一章 开始\n他打开书，读道：\n第二章\n然后合上了书。\n\n第二章 继续\n正文。\n");
  EXPECT_EQ(titles(outline), (titles_list{"第一章 开始", "第二章 继续"}));
}

TEST(FindChapters, MergesAHeadingRepeatedRightAfterItself) {
  // The repeat is found although a blank line and an indent stand between the two, and the body
  // starts after the second one.
  const book_outline outline =
      find_chapters("第一章 开始\n\n\u3000第一章 开始\n正文。\n第二章 继续\n正文。\n");
  EXPECT_EQ(titles(outline), (titles_list{"第一章 开始", "第二章 继续"}));
  EXPECT_EQ(outline.sections[0].body, "正文。\n");
}

TEST(FindChapters, CutsABookWithoutHeadingsIntoPartsAtParagraphEnds) {
  std::string text;
  const std::string paragraph = "\u3000\u3000这是没有标题的一段文字，一直写下去。\n";
  for (int i = 0; i < 500; ++i) text += paragraph;
  const book_outline outline = find_chapters(text);
  EXPECT_EQ(outline.rule, "");
  // 500 paragraphs of 62 bytes as XHTML (54 of text and <p></p>) in parts of 10 KB.
  ASSERT_EQ(outline.sections.size(), 4u);
  // At 62 bytes each the paragraphs come to 31,000 bytes, just over three parts of 10 KB, so a
  // fourth takes the rest.
  EXPECT_EQ(outline.sections[0].title, "第 1 部分");
  EXPECT_EQ(outline.sections[3].title, "第 4 部分");
  EXPECT_EQ(outline.chapter_count, 4u);
  std::string joined;
  for (const section& part : outline.sections) {
    EXPECT_TRUE(part.body.ends_with("\n"));
    joined += part.body;
  }
  // Joined again, the parts give the text back byte for byte: nothing is lost or repeated at a
  // cut.
  EXPECT_EQ(joined, text);
}

// Writes the page as it would stand in the book and returns its real size, with markup and
// escaping, not the size of the body.
std::size_t page_size(const section& page) {
  page_text measure;
  write_section_page(measure, page, "zh-Hans");
  return measure.size();
}

TEST(FindChapters, CutsALongChapterIntoPagesNamedWithTheirNumber) {
  std::string text = "第一章 长夜\n";
  // Escaping makes &<> grow from 3 bytes to 13, so a limit measured on the raw text would let
  // pages become too large.
  for (int i = 0; i < 5000; ++i) text += "\u3000\u3000夜很长，长得像是没有尽头。&<>\n";
  // One paragraph of 300 KB with no line end, with a sentence end now and then.
  for (int i = 0; i < 10000; ++i) text += "他走了很久很久，";
  text += "终于到了。\n第二章 天明\n天亮了。\n";
  const book_outline outline = find_chapters(text);
  ASSERT_GE(outline.sections.size(), 4u);
  EXPECT_EQ(outline.sections[0].title, "第一章 长夜");
  EXPECT_EQ(outline.sections[1].title, "第一章 长夜 (2)");
  EXPECT_EQ(outline.sections[2].title, "第一章 长夜 (3)");
  EXPECT_TRUE(outline.sections[1].continued);
  EXPECT_EQ(outline.sections.back().title, "第二章 天明");
  // Continued pages are sections of their own but add nothing to the chapter count.
  EXPECT_EQ(outline.chapter_count, 2u);
  for (const section& page : outline.sections) {
    EXPECT_LE(page_size(page), 260u * 1024) << page.title;
  }
}

TEST(SplitBody, CutsAParagraphLongerThanAPageAfterASentence) {
  const std::string body = "一句话。二句话。三句话。";  // 36 bytes
  // The 8 bytes are for <p></p> and its line end, which leaves 26 for text. Two sentences of 12
  // bytes fit, and the 2 bytes left over stay unused rather than split the third.
  const std::vector<std::string_view> pieces = split_body(body, 8 + 26);
  EXPECT_EQ(pieces, (std::vector<std::string_view>{"一句话。二句话。", "三句话。"}));
}

TEST(SplitBody, CutsAtACodePointWhenNoSentenceEndsInReach) {
  const std::string body = std::string(30, 'x') + "天";
  // With 10 bytes of text to a piece, the 30 letters fill three, and the three bytes of 天 stay
  // together in a fourth.
  const std::vector<std::string_view> pieces = split_body(body, 8 + 10);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0], std::string(10, 'x'));
  EXPECT_EQ(pieces[3], "天");
}

struct numbering_case {
  std::string text;
  std::vector<std::string> problems;
};

TEST(NumberingProblems, NameGapsAndRepeatsAmongChapters) {
  // A gap of several numbers is one problem with a range, as 2-4 between 1 and 5. Numbering may
  // begin anywhere, as at 35, and problems are given in Arabic digits even when the headings use
  // Chinese numerals.
  const std::vector<numbering_case> cases{
      {"第1章\n第2章\n第3章\n", {}},
      {"第1章\n第2章\n第4章\n", {"第 3 章 缺失"}},
      {"第1章\n第5章\n", {"第 2-4 章 缺失"}},
      {"第1章\n第2章\n第2章 又一次\n第3章\n", {"第 2 章 重复"}},
      {"第三十五章\n第三十六章\n第三十八章\n", {"第 37 章 缺失"}},
      // Numbering that starts again in each volume is no repeat.
      {"第一卷\n第1章\n第2章\n第二卷\n第1章\n第3章\n", {"第 2 章 缺失"}},
      // Sections (节) and volumes are not checked.
      {"第1节\n第3节\n第1卷\n第3卷\n第1章\n", {}},
  };
  for (const numbering_case& test : cases) {
    // Text under every heading: headings alone in a row would read as a contents list.
    std::string book;
    for_each_line(test.text, [&](std::size_t begin, std::size_t end) {
      book += test.text.substr(begin, end - begin) + "\n正文。\n";
      return true;
    });
    EXPECT_EQ(numbering_problems(find_chapters(book).sections), test.problems) << test.text;
  }
}

}  // namespace
}  // namespace folvanta::ebook
