#include "ebook/headings.h"

#include <algorithm>
#include <array>
#include <string>

#include "ebook/unicode_text.h"

namespace folvanta::ebook {
namespace {

// A heading is a short line: its marker and a title of a few words.
constexpr std::size_t longest_heading = 50;
constexpr std::size_t longest_numbered_heading = 30;

struct numeral_character {
  char32_t character;
  int value;
};

// The digits and units of Chinese numerals, in everyday and in formal (banker's) writing.
constexpr numeral_character chinese_digits[] = {
    {U'零', 0}, {U'〇', 0}, {U'○', 0},  {U'一', 1}, {U'壹', 1}, {U'二', 2}, {U'两', 2}, {U'贰', 2},
    {U'三', 3}, {U'叁', 3}, {U'四', 4}, {U'肆', 4}, {U'五', 5}, {U'伍', 5}, {U'六', 6}, {U'陆', 6},
    {U'七', 7}, {U'柒', 7}, {U'八', 8}, {U'捌', 8}, {U'九', 9}, {U'玖', 9}};
// 廿, 卅 and 卌 are tens written as one character: 廿三 is 23, 一百廿 is 120.
constexpr numeral_character chinese_tens[] = {{U'廿', 20}, {U'卄', 20}, {U'卅', 30}, {U'卌', 40}};
constexpr numeral_character chinese_units[] = {{U'十', 10},   {U'拾', 10},   {U'百', 100},
                                               {U'佰', 100},  {U'千', 1000}, {U'仟', 1000},
                                               {U'万', 10000}};

template <std::size_t size>
std::optional<int> value_in(const numeral_character (&table)[size], UChar32 c) {
  for (const numeral_character& entry : table) {
    if (static_cast<UChar32>(entry.character) == c) return entry.value;
  }
  return std::nullopt;
}

std::optional<int> chinese_digit(UChar32 c) {
  return value_in(chinese_digits, c);
}
std::optional<int> chinese_unit(UChar32 c) {
  return value_in(chinese_units, c);
}
std::optional<int> chinese_ten(UChar32 c) {
  return value_in(chinese_tens, c);
}

bool is_chinese_numeral(UChar32 c) {
  return chinese_digit(c).has_value() || chinese_unit(c).has_value() || chinese_ten(c).has_value();
}

// ASCII and full-width digits; other scripts' digits are no chapter numbers here.
std::optional<int> arabic_digit(UChar32 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 0xFF10 && c <= 0xFF19) return c - 0xFF10;  // ０ to ９
  return std::nullopt;
}

bool is_inline_blank(UChar32 c) {
  return c == ' ' || c == U'\u3000' || c == 0xA0;
}

void skip_inline_blanks(text_cursor& cursor) {
  while (is_inline_blank(cursor.peek())) cursor.next();
}

struct numeral {
  std::int64_t value;
  bool arabic;
};

// A number in Arabic, full-width or Chinese numerals, at most nine digits long.
std::optional<numeral> read_numeral(text_cursor& cursor) {
  if (arabic_digit(cursor.peek())) {
    std::int64_t value = 0;
    int digits = 0;
    while (const auto digit = arabic_digit(cursor.peek())) {
      if (++digits > 9) return std::nullopt;
      value = value * 10 + *digit;
      cursor.next();
    }
    return numeral{value, true};
  }
  const std::size_t start = cursor.position();
  while (is_chinese_numeral(cursor.peek())) cursor.next();
  const auto value = chinese_numeral_value(cursor.since(start));
  if (!value) return std::nullopt;
  return numeral{*value, false};
}

// What stands between a heading's marker and its title.
bool is_separator(UChar32 c) {
  static constexpr std::u32string_view separators = U" \u3000\u00A0：:、．.·—-－_";
  return c >= 0 && separators.find(static_cast<char32_t>(c)) != std::u32string_view::npos;
}

bool contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

// Words that go on a sentence: "第三章说的是…" is somebody speaking, not a heading.
bool starts_a_clause(UChar32 c) {
  static constexpr std::u32string_view words =
      U"说的是了里中也都就还又和与在呢吗吧啊时已才讲写提内到以所";
  return words.find(static_cast<char32_t>(c)) != std::u32string_view::npos;
}

// What follows a heading's marker: nothing, a separator and a title, or a title written right
// after the marker, which must then read like a title and not like a sentence.
bool is_title_tail(std::string_view tail) {
  text_cursor cursor(tail);
  bool separated = false;
  while (is_separator(cursor.peek())) {
    separated = true;
    cursor.next();
  }
  const std::string_view title = trim_blanks(cursor.rest());
  if (title.empty()) return true;
  if (contains(title, "。") || contains(title, "；")) return false;
  for (const std::string_view open_end : {"，", "、", "：", ":", ",", "；"}) {
    if (title.ends_with(open_end)) return false;
  }
  if (separated) return true;
  for (const std::string_view mark : {"，", ",", "：", "“", "”", "\"", "「", "」"}) {
    if (contains(title, mark)) return false;
  }
  return !starts_a_clause(text_cursor(title).peek());
}

bool short_enough(std::string_view line, std::size_t longest) {
  // A code point takes at most four bytes: most paragraphs are ruled out without counting.
  return line.size() <= longest ||
         (line.size() <= 4 * longest && code_point_count(line) <= longest);
}

// 第N章 and its kin, with the unit after the number; 卷N for volumes.
std::optional<heading_match> match_ordinal(std::string_view line) {
  if (!short_enough(line, longest_heading)) return std::nullopt;
  text_cursor cursor(line);
  if (cursor.skip("正文")) skip_inline_blanks(cursor);
  if (cursor.skip("卷")) {
    skip_inline_blanks(cursor);
    const auto number = read_numeral(cursor);
    if (!number || !is_title_tail(cursor.rest())) return std::nullopt;
    return heading_match{heading_unit::volume, number->value, false};
  }
  if (!cursor.skip("第")) return std::nullopt;
  skip_inline_blanks(cursor);
  const auto number = read_numeral(cursor);
  if (!number) return std::nullopt;
  skip_inline_blanks(cursor);
  const UChar32 unit = cursor.next();
  heading_match match{heading_unit::chapter, number->value, unit == U'章'};
  switch (unit) {
    case U'章':
    case U'节':
    case U'回':
    case U'篇':
      break;
    case U'部':
      cursor.skip("分");  // 第一部分
      [[fallthrough]];
    case U'卷':
    case U'集':
      match.unit = heading_unit::volume;
      break;
    default:
      return std::nullopt;
  }
  if (!is_title_tail(cursor.rest())) return std::nullopt;
  return match;
}

// The line inside one pair of brackets, and what follows the closing one.
struct bracketed {
  std::string_view inside;
  std::string_view after;
};

std::optional<bracketed> split_brackets(std::string_view line) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> pairs{
      {{"【", "】"}, {"〖", "〗"}, {"[", "]"}}};
  for (const auto& [open, close] : pairs) {
    if (!line.starts_with(open)) continue;
    const std::size_t end = line.find(close, open.size());
    if (end == std::string_view::npos) return std::nullopt;
    return bracketed{trim_blanks(line.substr(open.size(), end - open.size())),
                     line.substr(end + close.size())};
  }
  return std::nullopt;
}

// 【第N章】 and 【第N章 标题】, with or without a title after the brackets.
std::optional<heading_match> match_bracketed(std::string_view line) {
  if (!short_enough(line, longest_heading)) return std::nullopt;
  const auto parts = split_brackets(line);
  if (!parts || !is_title_tail(parts->after)) return std::nullopt;
  return match_ordinal(parts->inside);
}

bool ascii_iequals_prefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char lower, char c) {
    return (c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) == lower;
  });
}

bool is_roman_digit(UChar32 c) {
  return c == 'I' || c == 'V' || c == 'X' || c == 'L' || c == 'C';
}

// Chapter 12, CHAPTER XII, chapter 3: A Title.
std::optional<heading_match> match_english(std::string_view line) {
  if (!short_enough(line, longest_heading) || !ascii_iequals_prefix(line, "chapter")) {
    return std::nullopt;
  }
  text_cursor cursor(line.substr(7));
  skip_inline_blanks(cursor);
  std::optional<std::int64_t> value;
  if (const auto number = read_numeral(cursor); number && number->arabic) {
    value = number->value;
  } else if (is_roman_digit(cursor.peek())) {
    while (is_roman_digit(cursor.peek())) cursor.next();
  } else {
    return std::nullopt;
  }
  const UChar32 after = cursor.peek();
  if (after != -1 && !is_separator(after)) return std::nullopt;
  if (!is_title_tail(cursor.rest())) return std::nullopt;
  return heading_match{heading_unit::chapter, value, false};
}

// 1、标题, 一、标题, 001 标题, 12. 标题: a number, a separator and a title.
std::optional<heading_match> match_numbered(std::string_view line) {
  if (!short_enough(line, longest_numbered_heading)) return std::nullopt;
  text_cursor cursor(line);
  const auto number = read_numeral(cursor);
  if (!number) return std::nullopt;
  const std::size_t separator_at = cursor.position();
  const UChar32 separator = cursor.next();
  const bool arabic_only = separator == '.' || separator == U'．' || is_inline_blank(separator);
  if (separator != U'、' && !(arabic_only && number->arabic)) return std::nullopt;
  if (separator == '.' && arabic_digit(cursor.peek())) return std::nullopt;  // 1.5
  if (trim_blanks(cursor.rest()).empty() || !is_title_tail(line.substr(separator_at))) {
    return std::nullopt;
  }
  return heading_match{heading_unit::chapter, number->value, false};
}

// Sections that are no part of the story's chapters. Longer names first: 完本感言 before 感言.
constexpr std::array<std::string_view, 20> special_names{
    "完本感言", "完结感言", "完結感言", "写在最后", "寫在最後", "作品相关", "作品相關",
    "序章",     "楔子",     "引子",     "序言",     "前言",     "后记",     "後記",
    "附录",     "附錄",     "尾声",     "尾聲",     "番外",     "感言"};
// The ones that stand at book level after the story, never inside its last volume.
constexpr std::array<std::string_view, 12> book_level_names{
    "完本感言", "完结感言", "完結感言", "写在最后", "寫在最後", "作品相关",
    "作品相關", "后记",     "後記",     "附录",     "附錄",     "感言"};

constexpr std::array<heading_rule, 4> rules{{
    {"第N章", match_ordinal, 1},
    {"【第N章】", match_bracketed, 1},
    {"Chapter N", match_english, 2},
    {"N、标题", match_numbered, 3},
}};

}  // namespace

std::span<const heading_rule> heading_rules() {
  return rules;
}

std::optional<heading_match> match_volume_line(std::string_view line) {
  auto match = match_ordinal(line);
  if (!match) {
    if (const auto parts = split_brackets(line); parts && is_title_tail(parts->after)) {
      match = match_ordinal(parts->inside);
    }
  }
  if (!match || match->unit != heading_unit::volume) return std::nullopt;
  return match;
}

std::optional<heading_match> match_special_heading(std::string_view line) {
  if (!short_enough(line, longest_numbered_heading)) return std::nullopt;
  std::string_view tail_after_brackets;
  if (const auto parts = split_brackets(line)) {
    line = parts->inside;
    tail_after_brackets = parts->after;
    if (!is_title_tail(tail_after_brackets)) return std::nullopt;
  }
  for (const std::string_view name : special_names) {
    if (!line.starts_with(name)) continue;
    text_cursor cursor(line.substr(name.size()));
    const bool numbered = read_numeral(cursor).has_value();
    const bool extra = name == "番外";
    if (extra) cursor.skip("篇");
    const UChar32 after = cursor.peek();
    // Only 番外 takes a title straight after it (番外篇之…); the others would be words of a
    // sentence ("前言不搭后语").
    if (after != -1 && !is_separator(after) && !numbered && !extra) return std::nullopt;
    if (!is_title_tail(cursor.rest())) return std::nullopt;
    heading_match match{heading_unit::special, std::nullopt, false};
    match.book_level =
        std::find(book_level_names.begin(), book_level_names.end(), name) != book_level_names.end();
    return match;
  }
  return std::nullopt;
}

bool continues_on_next_line(std::string_view line) {
  for (const std::string_view open_end :
       {"，", "、", "；", "：", "“", "「", "『", "（", "《", ","}) {
    if (line.ends_with(open_end)) return true;
  }
  return false;
}

std::optional<std::int64_t> chinese_numeral_value(std::string_view text) {
  std::int64_t total = 0;
  std::int64_t section = 0;
  int digit = -1;  // the digit waiting for its unit, if any
  bool any_unit = false;
  std::int64_t positional = 0;
  int length = 0;
  text_cursor cursor(text);
  while (!cursor.done()) {
    const UChar32 c = cursor.next();
    if (++length > 12) return std::nullopt;
    if (const auto value = chinese_digit(c)) {
      digit = *value;
      positional = positional * 10 + *value;
    } else if (const auto tens = chinese_ten(c)) {
      if (digit >= 0) return std::nullopt;  // 三廿 is no number
      any_unit = true;
      section += *tens;
    } else if (const auto unit = chinese_unit(c)) {
      any_unit = true;
      if (*unit == 10000) {
        total += (section + std::max(digit, 0)) * 10000;
        section = 0;
      } else {
        section += (digit < 0 ? 1 : digit) * *unit;  // 十二: a unit alone counts one of it
      }
      digit = -1;
    } else {
      return std::nullopt;
    }
  }
  if (length == 0) return std::nullopt;
  // 一〇一, 二零二三: digits with no unit are read place by place.
  if (!any_unit) return positional;
  return total + section + std::max(digit, 0);
}

}  // namespace folvanta::ebook
