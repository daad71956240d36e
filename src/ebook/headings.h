#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace folvanta::ebook {

// What a heading line heads.
enum class heading_unit {
  chapter,  // 章, 节, 回, 篇, Chapter N, "1、标题"
  volume,   // 卷, 部, 集: a volume when chapters stand under it, else a chapter
  special,  // 序章, 楔子, 番外…
};

struct heading_match {
  heading_unit unit = heading_unit::chapter;
  std::optional<std::int64_t> number;  // the N of 第N章, read from any of its numeral forms
  bool numbered_chapter = false;       // a 第N章 proper, whose numbering is checked
  bool book_level = false;             // an afterword or appendix: outside every volume
};

// One way of writing chapter headings. A line is tested as a whole, without its blanks.
struct heading_rule {
  std::string_view name;
  std::optional<heading_match> (*match)(std::string_view line);
  int minimum_matches;  // fewer in a book than this is chance, not a way of writing headings
};

// The rules in the order they are tried; on a tie the earlier one wins.
std::span<const heading_rule> heading_rules();

// Volume lines (第N卷, 卷N, 第N部, 第N集) and the special sections (序章, 楔子, 引子, 序言, 前言,
// 尾声, 番外; and at book level 后记, 附录, 完本感言 and their kin), which count as headings beside
// whichever rule wins.
std::optional<heading_match> match_volume_line(std::string_view line);
std::optional<heading_match> match_special_heading(std::string_view line);

// A line that ends like this goes on in the next one, which is then no heading.
bool continues_on_next_line(std::string_view line);

// The value of a Chinese numeral: 十二, 一百零五, 两千, 一〇一, 一○五, 廿三, 卅, 壹佰.
std::optional<std::int64_t> chinese_numeral_value(std::string_view numeral);

}  // namespace folvanta::ebook
