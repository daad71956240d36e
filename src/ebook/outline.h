#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace folvanta::ebook {

enum class section_kind {
  preface,   // the text before the first heading, under "前言"
  volume,    // holds the chapters after it in the table of contents
  chapter,   // a heading's chapter, or a special section (楔子, 番外…)
  part,      // a piece of a book with no headings
  contents,  // the book's own list of chapters, as one section
};

// One page of the book: its title, and its text as a piece of the whole book's text.
struct section {
  section_kind kind = section_kind::chapter;
  std::string title;
  std::string_view body;
  bool in_volume = false;  // listed under the volume before it
  bool continued = false;  // "title (2)" and later pieces of a chapter too long for one page
  std::optional<std::int64_t> chapter_number;  // N of 第N章, for the numbering check
  bool title_from_text = false;  // the title is a line of the text, not one made here ("前言")
  // Where its heading line (or a contents list's title) starts in the text, when it has one.
  std::optional<std::size_t> heading_at;
};

struct book_outline {
  std::vector<section> sections;
  std::string rule;               // the heading rule that won, or "" when the book has no headings
  std::size_t chapter_count = 0;  // chapters, specials and the preface, not counting pieces
  // Characters of headings written twice in a row, of which the page shows one.
  std::size_t repeated_heading_characters = 0;
};

// A book cut into more sections than any reader's table of contents can hold.
inline constexpr std::size_t section_limit = 100'000;
class too_many_sections : public std::runtime_error {
 public:
  too_many_sections();
};

// The largest page body, in bytes of XHTML; a chapter over it is cut into pieces.
inline constexpr std::size_t largest_page_body = 200 * 1024;
// A book without headings is cut into parts of about this much.
inline constexpr std::size_t headless_part_size = 10 * 1024;
// Heading rules are chosen on this much of the book, as readers do.
inline constexpr std::size_t rule_sample_size = 512 * 1024;

// The sections of a book's clean text.
book_outline find_chapters(std::string_view text);

// Gaps and repeats among the book's 第N章 headings. Numbering may start again at a volume.
struct numbering_check {
  std::vector<std::string> problems;  // "第 37 章 缺失", "第 2-4 章 缺失", "第 12 章 重复"
  std::vector<std::int64_t> gaps;     // each missing number, the first gap_list_limit of them
  std::vector<std::int64_t> repeats;
};
inline constexpr std::size_t gap_list_limit = 10'000;
numbering_check check_numbering(const std::vector<section>& sections);
std::vector<std::string> numbering_problems(const std::vector<section>& sections);

// The pieces of `body`, each at most `limit` bytes as XHTML paragraphs, cut at paragraph ends
// (inside a paragraph only when one alone is longer).
std::vector<std::string_view> split_body(std::string_view body, std::size_t limit);

}  // namespace folvanta::ebook
