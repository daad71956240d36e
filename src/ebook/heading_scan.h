#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "ebook/headings.h"

namespace folvanta::ebook {

// A heading found in the text, or the book's own contents list.
struct found_heading {
  std::size_t begin = 0;   // where its line (a contents list's title line) starts in the text
  std::size_t body = 0;    // where the text under it starts
  std::string_view title;  // the line without its blanks, or "目录" for an untitled list
  heading_match match;
  bool contents = false;
  bool title_from_text = true;
};

struct heading_scan {
  std::vector<found_heading> headings;
  std::size_t repeated_heading_characters = 0;  // of headings written twice in a row, once each
};

// Calls `visit(begin, end)` for each line of `text` (end before its "\n") while it returns true.
template <class Visit>
void for_each_line(std::string_view text, Visit visit) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (!visit(at, end)) return;
    at = end + 1;
  }
}

// The headings of `text` by `rule` (may be null) besides volumes and special sections. Three or
// more headings in a row with no text under them, followed by a heading that repeats one of
// their first lines, are the book's contents list: one entry, titled by the line before it when
// that reads as a title ("目录"), and ending where the chapters it names begin. Memory holds one
// entry per heading, never one per line; past section_limit the book is refused
// (too_many_sections).
heading_scan scan_headings(std::string_view text, const heading_rule* rule);

}  // namespace folvanta::ebook
