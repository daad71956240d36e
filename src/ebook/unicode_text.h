#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "text/unicode.h"

namespace folvanta::ebook {

// A reading position in clean UTF-8 text, one code point at a time.
class text_cursor {
 public:
  explicit text_cursor(std::string_view text, std::size_t at = 0) : text_(text), at_(at) {}

  bool done() const { return at_ >= text_.size(); }
  std::size_t position() const { return at_; }
  std::string_view rest() const { return text_.substr(at_); }
  std::string_view since(std::size_t start) const { return text_.substr(start, at_ - start); }

  // The code point at the position, or -1 at the end.
  UChar32 peek() const {
    if (done()) return -1;
    std::size_t at = at_;
    return decode(at);
  }
  UChar32 next() { return done() ? -1 : decode(at_); }

  bool skip(std::string_view literal) {
    if (!rest().starts_with(literal)) return false;
    at_ += literal.size();
    return true;
  }

 private:
  UChar32 decode(std::size_t& at) const {
    std::int32_t offset = 0;
    UChar32 c = 0;
    const auto window =
        static_cast<std::int32_t>(std::min<std::size_t>(text_.size() - at, U8_MAX_LENGTH));
    U8_NEXT(text_.data() + at, offset, window, c);
    at += static_cast<std::size_t>(offset);
    return c;
  }

  std::string_view text_;
  std::size_t at_;
};

// Blanks around a line: white space (the ideographic space among them), zero-width spaces and
// stray byte order marks.
inline bool is_blank(UChar32 c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  if (c > 0x3000 && c < 0xFEFF) return false;  // ideographs and their punctuation, quickly
  return c == 0xFEFF || c == 0x200B || is_white_space(c);
}

inline std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

// The code points of clean UTF-8 text that are no blank (is_blank): what the ledger of a
// conversion counts on both sides, so that blanks trimmed or added never unbalance it.
std::size_t visible_characters(std::string_view text);

// Calls `visit(begin, end)` for each paragraph of `body`, its blanks trimmed, empty ones left
// out: a line, or the piece of a line after a run of two or more ideographic spaces, which
// Chinese texts use to indent a paragraph and which some join on one line.
template <class Visit>
void for_each_paragraph(std::string_view body, Visit visit);

// `text` without the blanks at its two ends.
std::string_view trim_blanks(std::string_view text);

namespace detail {
inline constexpr std::string_view paragraph_indent = "\u3000\u3000";
void visit_trimmed(std::string_view body, std::size_t begin, std::size_t end,
                   void (*visit)(void*, std::size_t, std::size_t), void* state);
}  // namespace detail

template <class Visit>
void for_each_paragraph(std::string_view body, Visit visit) {
  detail::visit_trimmed(
      body, 0, body.size(),
      [](void* state, std::size_t begin, std::size_t end) {
        (*static_cast<Visit*>(state))(begin, end);
      },
      &visit);
}

}  // namespace folvanta::ebook
