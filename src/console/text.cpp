#include "console/text.h"

#include <limits>

#include <unicode/uchar.h>

#include "console/code_points.h"

namespace folvanta {
namespace {

bool is_white_space(UChar32 c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_strippable(UChar32 c) {
  return is_white_space(c) || (c >= 0x1C && c <= 0x1F);
}

bool is_terminal_control(UChar32 c) {
  return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F);
}

// Embeddings, overrides, isolates and marks reorder the text around them as it is shown, so a page
// could make what the user reads differ from what is there (Trojan Source, CVE-2021-42574).
bool is_bidi_control(UChar32 c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x061C ||
         c == 0x200E || c == 0x200F;
}

// Copies `text`, writing U+FFFD for each ill-formed sequence and each code point for which
// `replace` holds.
template <typename Predicate>
std::string replace_code_points(std::string_view text, Predicate replace) {
  std::string out;
  out.reserve(text.size());
  for (const code_point c : code_points(text)) {
    if (c.ill_formed() || replace(c.value)) {
      out.append(replacement_character);
    } else {
      out.append(text.substr(c.begin, c.end - c.begin));
    }
  }
  return out;
}

std::int32_t digit_value(UChar32 c) {
  return c >= 0 ? u_charDigitValue(c) : -1;
}

}  // namespace

std::int64_t be_int(std::string_view text) {
  const code_points points(text);
  auto at = points.begin();
  while (is_white_space(at->value)) ++at;
  bool negative = false;
  if (at->value == '+' || at->value == '-') {
    negative = at->value == '-';
    ++at;
  }
  // Accumulated as a negative number so that the 64-bit minimum itself fits.
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  bool overflow = false;
  bool any_digit = false;
  for (std::int32_t digit; (digit = digit_value(at->value)) >= 0;) {
    if (value < (lowest + digit) / 10) overflow = true;
    if (!overflow) value = value * 10 - digit;
    any_digit = true;
    ++at;
    if (at->value == '_') {
      ++at;
      if (digit_value(at->value) < 0) return -1;
    }
  }
  if (!any_digit) return -1;
  while (is_white_space(at->value)) ++at;
  if (at != points.end() || overflow) return -1;
  if (negative) return value;
  return value == lowest ? -1 : -value;
}

std::string strip(std::string_view text) {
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

std::string drop_code_points(std::string_view text, std::size_t count) {
  for (const code_point c : code_points(text)) {
    if (count-- == 0) return std::string(text.substr(c.begin));
  }
  return {};
}

namespace {

std::size_t columns_of(UChar32 c) {
  const auto category = static_cast<UCharCategory>(u_charType(c));
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) {
    return 0;
  }
  const auto width = static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

}  // namespace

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
    if (used + 1 > columns) break;  // one column stays for the ellipsis
    end = c.end;
  }
  valid.resize(end);
  return valid.append("\u2026");
}

bool is_valid_utf8(std::string_view bytes) {
  for (const code_point c : code_points(bytes)) {
    if (c.ill_formed()) return false;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  return replace_code_points(bytes, [](UChar32) { return false; });
}

std::string neutralise(std::string_view text) {
  return replace_code_points(
      text, [](UChar32 c) { return is_terminal_control(c) || is_bidi_control(c); });
}

}  // namespace folvanta
