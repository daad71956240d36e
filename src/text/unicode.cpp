/*
 * Trims, measures, cuts and checks UTF-8 text one code point at a time. The walks go through
 * code_points, whose items carry byte offsets, so cuts fall between characters rather than inside
 * one. Column widths come from ICU's character properties, and cutting to a width repairs
 * ill-formed bytes before it measures.
 */
#include "text/unicode.h"

#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>

#include "text/code_points.h"

namespace folvanta {
namespace {

bool is_strippable(UChar32 c) {
  return is_white_space(c) || (c >= 0x1C && c <= 0x1F);
}

std::size_t columns_of(UChar32 c) {
  if (c < 0x80) return 1;  // no ASCII character is a mark, a format character or wide
  const auto category = static_cast<UCharCategory>(u_charType(c));
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) {
    return 0;
  }
  const auto width = static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

}  // namespace

bool is_white_space(UChar32 c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string strip(std::string_view text) {
  // npos means that nothing has been kept yet. The end moves with each kept character, so blanks
  // inside the text survive: " a b " gives begin 1 and end 4.
  std::size_t begin = text.npos;
  std::size_t end = 0;
  for (const code_point c : code_points(text)) {
    if (is_strippable(c.value)) continue;
    if (begin == text.npos) begin = c.begin;
    end = c.end;
  }
  if (begin == text.npos) return {};
  return std::string(text.substr(begin, end - begin));
}

std::size_t columns_of(std::string_view text) {
  std::size_t columns = 0;
  for (const code_point c : code_points(text)) columns += c.ill_formed() ? 1 : columns_of(c.value);
  return columns;
}

std::string fit_to_columns(std::string_view text, std::size_t columns) {
  std::string valid = to_valid_utf8(text);
  if (columns_of(valid) <= columns) return valid;
  std::size_t used = 0;
  std::size_t end = 0;
  for (const code_point c : code_points(valid)) {
    used += columns_of(c.value);
    // For "长长" in 3 columns, the first character uses 2 and leaves one for the ellipsis; the
    // second brings used to 4, so the result is "长…".
    if (used + 1 > columns) break;  // one column stays for the ellipsis
    end = c.end;
  }
  valid.resize(end);
  return valid.append("\u2026");
}

bool is_valid_utf8(std::string_view bytes) {
  // Pages are mostly ASCII markup: eight ASCII bytes at a time are passed over.
  constexpr std::uint64_t high_bits = 0x8080808080808080;
  const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::uint64_t word = 0;
    if (bytes.size() - i >= sizeof word) {
      std::memcpy(&word, data + i, sizeof word);
      if ((word & high_bits) == 0) {
        i += sizeof word;
        continue;
      }
    }
    const code_point next = *code_points(bytes.substr(i)).begin();
    if (next.ill_formed()) return false;
    // The decoder was given only the bytes from i on, so next.end is the length of this character
    // and is added to i, not assigned.
    i += next.end;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  return replace_code_points(bytes, [](UChar32) { return false; });
}

}  // namespace folvanta
