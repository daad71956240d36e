/*
 * Divides a book's pages among output files and names those files. `split_book` copies the pages
 * in order, each into exactly one part, and `part_path` builds a path from a part's number and
 * name; with a single part the output path is used unchanged.
 */
#include "ebook/book_parts.h"

#include <cstdio>

#include "ebook/unicode_text.h"

namespace folvanta::ebook {
namespace {

bool is_counted_chapter(const section& page) {
  return page.kind != section_kind::volume && page.kind != section_kind::contents &&
         !page.continued;
}

// A title as part of a file name: no folder separators, and short enough for any file system.
std::string file_name_part(std::string_view title) {
  constexpr std::size_t longest = 30;  // code points: at most 120 bytes
  std::string name;
  text_cursor cursor(title);
  for (std::size_t count = 0; !cursor.done() && count < longest; ++count) {
    // The cursor's position before and after `next` bounds one code point's bytes, so the cut at
    // 30 never splits a character.
    const std::size_t start = cursor.position();
    const UChar32 c = cursor.next();
    if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|') {
      name += '_';
    } else {
      name += title.substr(start, cursor.position() - start);
    }
  }
  return name;
}

}  // namespace

std::vector<book_part> split_book(const std::vector<section>& sections, split_mode mode,
                                  std::size_t chapters_per_part) {
  std::vector<book_part> parts(1);
  if (mode == split_mode::whole) {
    parts.front().sections = sections;
    return parts;
  }
  bool volume_seen = false;
  std::size_t chapters = 0;
  for (const section& page : sections) {
    const bool volume_starts = page.kind == section_kind::volume && !page.continued;
    bool new_part = false;
    if (mode == split_mode::volumes && volume_starts) {
      // The first volume joins the part already open: a preface, V1 and V2 give {preface, V1} and
      // {V2}.
      new_part = volume_seen;
      volume_seen = true;
      if (!new_part) parts.back().name = page.title;
    } else if (mode == split_mode::chapters && !page.continued &&
               (is_counted_chapter(page) || volume_starts)) {
      // With 2 chapters per part, c1 c2 V c3 breaks at V, so the volume's page opens the part of
      // its chapters instead of ending the one before.
      new_part = chapters >= chapters_per_part;
    }
    if (new_part) {
      parts.emplace_back();
      chapters = 0;
      if (mode == split_mode::volumes) parts.back().name = page.title;
    }
    if (is_counted_chapter(page)) ++chapters;
    parts.back().sections.push_back(page);
  }
  return parts;
}

std::filesystem::path part_path(const std::filesystem::path& output, std::size_t index,
                                std::size_t count, std::string_view name) {
  if (count == 1) return output;
  // With 5 parts, index 2 gives "03"; with 120, index 6 gives "007", so the names sort in reading
  // order.
  const int width = count < 100 ? 2 : static_cast<int>(std::to_string(count).size());
  char number[32];
  std::snprintf(number, sizeof number, "%0*zu", width, index + 1);
  std::string file = output.stem().string() + " " + number;
  if (!name.empty()) {
    file += ' ';
    file += file_name_part(name);
  }
  return output.parent_path() / (file + ".epub");
}

}  // namespace folvanta::ebook
