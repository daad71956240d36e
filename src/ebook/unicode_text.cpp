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

}  // namespace folvanta::ebook
