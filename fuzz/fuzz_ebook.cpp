// A TXT book's bytes through the decoder and the chapter finder: the text that comes out is
// always clean UTF-8 (and the input itself when that already was), every section is a piece of
// it, in order, and every piece of a cut body fits its page.
#include <cstdint>
#include <string>
#include <string_view>

#include "ebook/outline.h"
#include "ebook/text_decoding.h"
#include "ebook/unicode_text.h"
#include "ebook/xhtml.h"
#include "fuzz_support.h"

namespace folvanta::fuzz {
namespace {

bool allowed_in_clean_text(std::int32_t c) {
  if (c == '\n') return true;
  return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && c != 0xFFFE && c != 0xFFFF;
}

bool already_clean(std::string_view input) {
  if (input.starts_with("\xEF\xBB\xBF") || !is_valid_utf8(input)) return false;
  for (const std::int32_t c : code_points(input)) {
    if (!allowed_in_clean_text(c)) return false;
  }
  return true;
}

void check_clean(const std::string& text) {
  check(is_valid_utf8(text), "decoded text is valid UTF-8", text);
  for (const std::int32_t c : code_points(text)) {
    check(allowed_in_clean_text(c), "decoded text has no control characters", text);
  }
}

bool inside(std::string_view piece, std::string_view whole) {
  return piece.data() >= whole.data() && piece.data() + piece.size() <= whole.data() + whole.size();
}

// What a piece costs as the page writer writes it: one <p> per paragraph, where a paragraph also
// begins after a run of ideographic spaces inside a line.
std::size_t xhtml_cost(std::string_view body) {
  std::size_t cost = 0;
  ebook::for_each_paragraph(body, [&](std::size_t begin, std::size_t end) {
    cost += ebook::escaped_size(body.substr(begin, end - begin)) + ebook::paragraph_markup;
  });
  return cost;
}

void check_outline(const std::string& text) {
  const ebook::book_outline outline = ebook::find_chapters(text);
  const char* previous_end = text.data();
  for (const ebook::section& page : outline.sections) {
    check(!page.title.empty() && is_valid_utf8(page.title), "a section has a title", page.title);
    check(inside(page.body, text), "a section's body is a piece of the text", page.title);
    check(page.body.data() >= previous_end, "sections follow the text's order", page.title);
    previous_end = page.body.data() + page.body.size();
    ebook::page_text measure;
    ebook::write_section_page(measure, page, "zh-Hans");
    check(measure.size() <= 260 * 1024, "a page is at most 260 KB", page.title);
  }
  check(outline.chapter_count <= outline.sections.size(), "chapters are sections");
  ebook::numbering_problems(outline.sections);
}

void check_split(const std::string& text, std::size_t limit) {
  std::string joined;
  for (const std::string_view piece : ebook::split_body(text, limit)) {
    check(inside(piece, text), "a piece is part of the body", piece);
    check(xhtml_cost(piece) <= limit, "a piece fits its limit", piece);
    joined += piece;
  }
  check(std::string_view(text).starts_with(joined), "the pieces are the body in order", joined);
  check(ebook::trim_blanks(std::string_view(text).substr(joined.size())).empty(),
        "only blanks are left out", text);
}

}  // namespace
}  // namespace folvanta::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace folvanta::fuzz;
  const std::string_view input = as_text(data, size);
  const folvanta::ebook::decoded_text decoded = folvanta::ebook::decode_text(std::string(input));
  check_clean(decoded.text);
  if (already_clean(input)) check(decoded.text == input, "clean UTF-8 is kept as it is", input);
  check_outline(decoded.text);
  // Small pages, so that short inputs are cut too; 16 bytes hold any one character's paragraph.
  check_split(decoded.text, 16 + (size > 0 ? data[0] % 200 : 0));
  return 0;
}
