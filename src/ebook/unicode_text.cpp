#include "ebook/unicode_text.h"

namespace folvanta::ebook {

std::string_view trim_blanks(std::string_view text) {
  text_cursor front(text);
  while (!front.done() && is_blank(front.peek())) front.next();
  text.remove_prefix(front.position());
  // Back off one code point at a time: a lead byte is any byte that is not a continuation.
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_blank(text_cursor(text, start).peek())) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::size_t visible_characters(std::string_view text) {
  std::size_t count = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t at = 0; at < size;) {
    const unsigned char b = bytes[at];
    if (b < 0x80) {
      count += !(b == ' ' || (b >= '\t' && b <= '\r'));
      ++at;
      continue;
    }
    if (b < 0xC0) {  // a continuation byte, where a piece of text was cut inside a character
      ++at;
      continue;
    }
    // Blanks past ASCII: U+0085, U+00A0, U+1680, U+2000 to U+200B, U+2028, U+2029, U+202F,
    // U+205F, U+3000 and U+FEFF, told by their bytes (clean text is well-formed).
    const unsigned char second = at + 1 < size ? bytes[at + 1] : 0;
    const unsigned char third = at + 2 < size ? bytes[at + 2] : 0;
    bool blank = false;
    switch (b) {
      case 0xC2:
        blank = second == 0x85 || second == 0xA0;
        break;
      case 0xE1:
        blank = second == 0x9A && third == 0x80;
        break;
      case 0xE2:
        blank = (second == 0x80 &&
                 (third <= 0x8B || third == 0xA8 || third == 0xA9 || third == 0xAF)) ||
                (second == 0x81 && third == 0x9F);
        break;
      case 0xE3:
        blank = second == 0x80 && third == 0x80;
        break;
      case 0xEF:
        blank = second == 0xBB && third == 0xBF;
        break;
      default:
        break;
    }
    count += !blank;
    // On past the character's continuation bytes at once: most of a Chinese text is in three.
    at += b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  }
  return count;
}

namespace detail {

void visit_trimmed(std::string_view body, std::size_t begin, std::size_t end,
                   void (*visit)(void*, std::size_t, std::size_t), void* state) {
  const auto emit = [&](std::size_t from, std::size_t to) {
    const std::string_view piece = trim_blanks(body.substr(from, to - from));
    if (piece.empty()) return;
    const auto start = static_cast<std::size_t>(piece.data() - body.data());
    visit(state, start, start + piece.size());
  };
  std::size_t line = begin;
  while (line < end) {
    std::size_t line_end = body.find('\n', line);
    if (line_end == std::string_view::npos || line_end > end) line_end = end;
    // A run of ideographic spaces after text on the same line starts a new paragraph.
    std::size_t from = line;
    std::size_t search = line;
    for (;;) {
      const std::size_t found = body.substr(search, line_end - search).find(paragraph_indent);
      if (found == std::string_view::npos) break;
      const std::size_t indent = search + found;
      if (!trim_blanks(body.substr(from, indent - from)).empty()) {
        emit(from, indent);
        from = indent;
      }
      search = indent + paragraph_indent.size();
    }
    emit(from, line_end);
    line = line_end + 1;
  }
}

}  // namespace detail
}  // namespace folvanta::ebook
