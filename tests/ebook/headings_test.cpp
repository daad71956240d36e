/*
 * Tables of single lines with the verdict expected for each, run against the heading rules, the
 * special headings, the numeral reader and the check for unfinished sentences. Each rule is tried
 * alone through match_by, so a row says nothing about which rule wins for a whole book; that
 * choice is tested with find_chapters. Every group pairs real headings with story lines that
 * resemble them, so loosening a rule to accept one more heading tends to break a row that expects
 * a refusal.
 */
#include "ebook/headings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ebook/outline.h"

namespace folvanta::ebook {
namespace {

std::optional<heading_match> match_by(std::string_view rule_name, std::string_view line) {
  // Only the named rule is asked, even if another would accept the line.
  for (const heading_rule& rule : heading_rules()) {
    if (rule.name == rule_name) return rule.match(line);
  }
  // Without this failure a misspelt rule name would return no match, and every row expecting a
  // refusal would pass unnoticed.
  ADD_FAILURE() << "no rule " << rule_name;
  return std::nullopt;
}

// One row of the table. The defaults describe a refused line or a heading of chapter unit without
// a readable number; number and unit are compared only for lines expected to match.
struct line_case {
  std::string_view rule;
  std::string_view line;  // as find_chapters hands it over: without its blanks
  bool heading;
  std::optional<std::int64_t> number = std::nullopt;
  heading_unit unit = heading_unit::chapter;
};

TEST(HeadingRules, ReadTheLinesTheyAreMadeForAndNotTheTrapsBesideThem) {
  // Rows that differ by little mark the borders of a rule. "第三章风起云涌" is a heading without a blank,
  // but "第三章说的就是这件事。" is a sentence. A blank is enough after the digits in "001 初入江湖", but not
  // after the numeral in "一 初入江湖". The full stop in "12. 初入江湖" separates number and title, while
  // "1.5 倍的速度" holds a decimal. "chapter IV" is a heading whose number stays empty.
  const std::vector<line_case> cases{
      // 第…章 and its kin, every numeral form
      {"第N章", "第一章 山雨欲来", true, 1},
      {"第N章", "第十二章", true, 12},
      {"第N章", "第一百零五章 归来", true, 105},
      {"第N章", "第两千三百章 终局", true, 2300},
      {"第N章", "第一〇一章 旧地", true, 101},
      {"第N章", "第一○五章 旧地", true, 105},
      {"第N章", "第一〇〇回 归去", true, 100},
      {"第N章", "第一百〇五章", true, 105},
      {"第N章", "第两百章", true, 200},
      {"第N章", "第廿三章 雪夜", true, 23},
      {"第N章", "第卅回 收场", true, 30},
      {"第N章", "第一百廿章", true, 120},
      {"第N章", "第〇章 缘起", true, 0},
      {"第N章", "第37章：重逢", true, 37},
      {"第N章", "第３７章　重逢", true, 37},
      {"第N章", "第 37 章 重逢", true, 37},
      {"第N章", "第　三　章　重逢", true, 3},
      {"第N章", "第三章风起云涌", true, 3},
      {"第N章", "第三章 你是谁？", true, 3},
      {"第N章", "正文 第一章 开始", true, 1},
      {"第N章", "第五节 夜谈", true, 5},
      {"第N章", "第八回 智取生辰纲", true, 8},
      {"第N章", "第二篇 往事", true, 2},
      {"第N章", "第一卷 少年游", true, 1, heading_unit::volume},
      {"第N章", "第二部 风云", true, 2, heading_unit::volume},
      {"第N章", "第一部分 序幕", true, 1, heading_unit::volume},
      {"第N章", "第三集 重逢", true, 3, heading_unit::volume},
      {"第N章", "卷一 少年游", true, 1, heading_unit::volume},
      // …and the lines of a story that only look like them
      {"第N章", "第三章说的就是这件事。", false},
      {"第N章", "第三章说", false},
      {"第N章", "第三章，他说得很清楚", false},
      {"第N章", "第一章写得太长了", false},
      {"第N章", "“第三章说的是什么？”", false},
      {"第N章", "他翻到第三章，发现里面夹着一封信，信上写着他从来没有见过的名字，一共十二个字。",
       false},
      {"第N章", "第一次见到他的时候", false},
      {"第N章", "第三章 他走了。然后她也走了", false},
      {"第N章", "第三章 开始，", false},
      {"第N章", "第章 无号", false},
      {"第N章", "第一二三四五六七八九十一二三章", false},
      {"第N章", "第1234567890章", false},
      {"第N章", "第三廿章", false},
      {"第N章",
       "第一章 "
       "一个非常非常非常非常非常非常非常非常非常非常非常非常非常非常非常非常非常非常非常非常非常非"
       "常非常非常非常长的标题",
       false},
      // 【第N章】
      {"【第N章】", "【第一章】", true, 1},
      {"【第N章】", "【第一章 风起】", true, 1},
      {"【第N章】", "【第一章】风起", true, 1},
      {"【第N章】", "【第一卷】", true, 1, heading_unit::volume},
      {"【第N章】", "【求月票】", false},
      {"【第N章】", "【第一章", false},
      // Chapter N
      {"Chapter N", "Chapter 1", true, 1},
      {"Chapter N", "CHAPTER 12: The Road", true, 12},
      {"Chapter N", "chapter IV", true},
      {"Chapter N", "Chapters of my life", false},
      {"Chapter N", "Chapter 3 was the best part。", false},
      // 1、标题
      {"N、标题", "1、初入江湖", true, 1},
      {"N、标题", "一、初入江湖", true, 1},
      {"N、标题", "001 初入江湖", true, 1},
      {"N、标题", "12. 初入江湖", true, 12},
      {"N、标题", "1.5 倍的速度", false},
      {"N、标题", "1、", false},
      {"N、标题", "一 初入江湖", false},
      {"N、标题", "3、把面粉倒进碗里。", false},
  };
  for (const line_case& test : cases) {
    const auto match = match_by(test.rule, test.line);
    EXPECT_EQ(match.has_value(), test.heading) << test.rule << ": " << test.line;
    // With no match there is nothing to dereference, and a wrong match on a refused line has
    // already been reported above.
    if (!match || !test.heading) continue;
    EXPECT_EQ(match->number, test.number) << test.line;
    EXPECT_EQ(match->unit, test.unit) << test.line;
  }
}

// 节 has the chapter unit in the table above, yet is left out of the numbering check, so the flag
// cannot be derived from the unit.
TEST(HeadingRules, OnlyChaptersProperHaveTheirNumberingChecked) {
  EXPECT_TRUE(match_by("第N章", "第三章 夜")->numbered_chapter);
  EXPECT_FALSE(match_by("第N章", "第三节 夜")->numbered_chapter);
  EXPECT_FALSE(match_by("第N章", "第三卷 夜")->numbered_chapter);
}

TEST(SpecialHeadings, AreTheirNamesAloneOrWithATitleAndNeverTheStartOfASentence) {
  // A name may stand alone, in brackets, or before a blank and a title. Running on into other
  // words makes it prose: "后记得他的名字" begins with the letters of 后记 but is a sentence. 番外 also takes
  // a number or 篇 directly after it.
  const std::vector<std::pair<std::string_view, bool>> cases{
      {"序章", true},
      {"楔子", true},
      {"引子 一场大雪", true},
      {"序言", true},
      {"前言", true},
      {"后记", true},
      {"尾声", true},
      {"完本感言", true},
      {"附录", true},
      {"附录一 人物表", true},
      {"后记 写在最后的话", true},
      {"附录里的人名都是假的。", false},
      {"番外", true},
      {"番外一 山中岁月", true},
      {"番外2：旧事", true},
      {"番外篇之少年游", true},
      {"【番外】", true},
      {"【番外】山中岁月", true},
      {"前言不搭后语", false},
      {"尾声渐渐远去。", false},
      {"后记得他的名字", false},
      {"楔子，是木匠用的东西", false},
      {"番外的故事还没写完。", false},
  };
  for (const auto& [line, heading] : cases) {
    EXPECT_EQ(match_special_heading(line).has_value(), heading) << line;
  }
}

TEST(ChineseNumerals, AreReadWithAndWithoutUnits) {
  // With units, digits are multiplied and added: 三万五千 is 3 × 10000 + 5 × 1000 = 35000, and a
  // leading 十 counts as 10. Without units they are read by position, so 二零二三 is 2023. Zero is a
  // value of its own, while an empty string or a foreign character gives no value at all.
  const std::vector<std::pair<std::string_view, std::optional<std::int64_t>>> cases{
      {"一", 1},          {"十", 10},
      {"十二", 12},       {"二十", 20},
      {"一百零五", 105},  {"两千", 2000},
      {"一千零一", 1001}, {"三万五千", 35000},
      {"一〇一", 101},    {"二零二三", 2023},
      {"一○五", 105},     {"一〇五", 105},
      {"廿", 20},         {"廿三", 23},
      {"卅", 30},         {"卅八", 38},
      {"两百", 200},      {"一百〇五", 105},
      {"壹佰", 100},      {"零", 0},
      {"", std::nullopt}, {"十x", std::nullopt},
  };
  for (const auto& [numeral, value] : cases) {
    EXPECT_EQ(chinese_numeral_value(numeral), value) << numeral;
  }
}

TEST(SpecialHeadings, AfterwordsAndAppendicesStandAtBookLevel) {
  // Book level takes a heading out of the volume before it. Side stories, prologues and epilogues
  // lack the flag, so they can belong to a volume.
  for (const std::string_view line : {"后记", "後記", "附录一 人物表", "完本感言", "完结感言"}) {
    EXPECT_TRUE(match_special_heading(line)->book_level) << line;
  }
  for (const std::string_view line : {"番外 旧事", "楔子", "尾声"}) {
    EXPECT_FALSE(match_special_heading(line)->book_level) << line;
  }
}

// A comma, a colon or an opening quote leaves the sentence open. A line without closing
// punctuation does not, because headings usually end that way and may be followed directly by
// another heading.
TEST(OpenSentences, MakeTheNextLineNoHeading) {
  EXPECT_TRUE(continues_on_next_line("他说，"));
  EXPECT_TRUE(continues_on_next_line("书上写着："));
  EXPECT_TRUE(continues_on_next_line("他念道“"));
  EXPECT_FALSE(continues_on_next_line("他走了。"));
  EXPECT_FALSE(continues_on_next_line("第一章 风起"));
}

}  // namespace
}  // namespace folvanta::ebook
