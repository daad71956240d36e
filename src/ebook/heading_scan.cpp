#include "ebook/heading_scan.h"

#include <algorithm>
#include <array>
#include <string>

#include "ebook/outline.h"
#include "ebook/unicode_text.h"

namespace folvanta::ebook {
namespace {

// A contents list is this many headings in a row, or more, with nothing under them.
constexpr std::size_t shortest_contents_list = 3;

std::string without_blanks(std::string_view line) {
  std::string kept;
  text_cursor cursor(line);
  while (!cursor.done()) {
    const std::size_t start = cursor.position();
    if (!is_blank(cursor.next())) kept.append(line.substr(start, cursor.position() - start));
  }
  return kept;
}

bool ascii_lower_equals(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char c, char l) {
           return (c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) == l;
         });
}

// "目录", "目 录", "章节目录", "《书名》目录", "Contents": the line that titles a contents list.
bool is_contents_title(std::string_view line) {
  if (!line.empty() && code_point_count(line) > 20) return false;
  const std::string word = without_blanks(line);
  static constexpr std::array<std::string_view, 3> names{"目录", "目錄", "目次"};
  for (const std::string_view name : names) {
    if (word.ends_with(name)) return true;
  }
  return ascii_lower_equals(word, "contents") || ascii_lower_equals(word, "tableofcontents");
}

// Whether two headings name the same chapter: by unit and number, or by their words.
bool same_heading(const found_heading& listed, std::string_view line, const heading_match& match) {
  if (listed.match.number && match.number) {
    return listed.match.unit == match.unit && *listed.match.number == *match.number;
  }
  return without_blanks(listed.title) == without_blanks(line);
}

class heading_finder {
 public:
  explicit heading_finder(std::string_view text) : text_(text) {}

  void heading(std::size_t begin, std::size_t end, std::string_view line, heading_match match) {
    found_heading next{begin, std::min(end + 1, text_.size()), line, match};
    std::vector<found_heading>& found = scan_.headings;
    if (streak_ > 0 && found.back().title == line) {
      // The same heading twice with nothing between: one chapter, under its second copy.
      scan_.repeated_heading_characters += visible_characters(line);
      next.begin = found.back().begin;
      found.back() = next;
      return;
    }
    if (streak_ >= shortest_contents_list && names_a_listed_chapter(line, match)) {
      close_into_list();  // the chapters the list names begin here
    }
    found.push_back(next);
    ++streak_;
    if (found.size() > section_limit) throw too_many_sections();
  }

  void body_line() { streak_ = 0; }

  heading_scan finish() { return std::move(scan_); }

 private:
  // Whether the heading is one of the first lines of the streak before it: the first chapter of
  // the book after its contents list.
  bool names_a_listed_chapter(std::string_view line, const heading_match& match) const {
    const std::size_t first = scan_.headings.size() - streak_;
    for (std::size_t i = first; i < first + shortest_contents_list; ++i) {
      if (same_heading(scan_.headings[i], line, match)) return true;
    }
    return false;
  }

  // The headings of the streak, none with text under it, become one contents list.
  void close_into_list() {
    std::vector<found_heading>& found = scan_.headings;
    const std::size_t at = found.size() - streak_;
    found.erase(found.begin() + static_cast<std::ptrdiff_t>(at) + 1, found.end());
    found_heading& list = found[at];
    list.contents = true;
    list.body = list.begin;
    list.title = "目录";
    list.title_from_text = false;
    title_list(list, at > 0 ? found[at - 1].body : 0);
    streak_ = 0;
  }

  // Takes the line before the list, blank lines apart, as its title when it reads as one.
  void title_list(found_heading& list, std::size_t earliest) {
    std::size_t end = list.begin;  // the start of the line after the one looked at
    while (end > earliest) {
      const std::size_t line_end = end - 1;  // its "\n"
      const std::size_t previous_end =
          line_end == 0 ? std::string_view::npos : text_.rfind('\n', line_end - 1);
      const std::size_t begin =
          std::max(previous_end == std::string_view::npos ? 0 : previous_end + 1, earliest);
      const std::string_view line = trim_blanks(text_.substr(begin, line_end - begin));
      if (line.empty()) {
        end = begin;
        continue;
      }
      if (is_contents_title(line)) {
        list.begin = begin;
        list.title = line;
        list.title_from_text = true;
      }
      return;
    }
  }

  std::string_view text_;
  heading_scan scan_;
  std::size_t streak_ = 0;  // headings in a row with no text under them, the newest included
};

}  // namespace

heading_scan scan_headings(std::string_view text, const heading_rule* rule) {
  heading_finder finder(text);
  bool follows_open_sentence = false;
  for_each_line(text, [&](std::size_t begin, std::size_t end) {
    const std::string_view line = trim_blanks(text.substr(begin, end - begin));
    if (line.empty()) {
      follows_open_sentence = false;  // a blank line ends any sentence
      return true;
    }
    std::optional<heading_match> match;
    if (!follows_open_sentence) {
      if (rule != nullptr) match = rule->match(line);
      if (!match) match = match_special_heading(line);
      if (!match) match = match_volume_line(line);
    }
    if (match) {
      finder.heading(begin, end, line, *match);
      follows_open_sentence = false;
    } else {
      finder.body_line();
      follows_open_sentence = continues_on_next_line(line);
    }
    return true;
  });
  return finder.finish();
}

}  // namespace folvanta::ebook
