#include "console/text.h"

#include <limits>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace folvanta {
namespace {

constexpr UChar32 replacement_character = 0xFFFD;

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

// Reads the code point at `i` and advances past it; ill-formed bytes read as a negative value.
UChar32 next_code_point(std::string_view text, std::int32_t& i) {
  UChar32 c;
  U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
  return c;
}

void append_utf8(std::string& out, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, c);
  out.append(buffer, static_cast<std::size_t>(length));
}

// Copies `text`, replacing ill-formed bytes with U+FFFD and code points for which
// `replace` holds likewise. Returns the input unchanged when nothing needs replacing.
template <typename Predicate>
std::string replace_code_points(std::string_view text, Predicate replace) {
  std::string out;
  out.reserve(text.size());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT_OR_FFFD(text.data(), i, length, c);
    if (c == replacement_character || replace(c)) {
      append_utf8(out, replacement_character);
    } else {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

// Walks UTF-8 text one code point at a time. Past the end, and on ill-formed bytes, current()
// is a negative value that no character test accepts.
class code_point_reader {
 public:
  explicit code_point_reader(std::string_view text)
      : text_(text), length_(static_cast<std::int32_t>(text.size())) {
    advance();
  }
  UChar32 current() const { return current_; }
  bool at_end() const { return ended_; }
  void advance() {
    ended_ = next_ >= length_;
    if (ended_) {
      current_ = -1;
      return;
    }
    U8_NEXT(text_.data(), next_, length_, current_);
  }

 private:
  std::string_view text_;
  std::int32_t length_;
  std::int32_t next_ = 0;
  UChar32 current_ = -1;
  bool ended_ = false;
};

std::int32_t digit_value(UChar32 c) {
  return c >= 0 ? u_charDigitValue(c) : -1;
}

}  // namespace

std::int64_t be_int(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return -1;
  code_point_reader reader(text);
  while (is_white_space(reader.current())) reader.advance();
  bool negative = false;
  if (reader.current() == '+' || reader.current() == '-') {
    negative = reader.current() == '-';
    reader.advance();
  }
  // Accumulated as a negative number so that the 64-bit minimum itself fits.
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  bool overflow = false;
  bool any_digit = false;
  for (std::int32_t digit; (digit = digit_value(reader.current())) >= 0;) {
    if (value < (lowest + digit) / 10) overflow = true;
    if (!overflow) value = value * 10 - digit;
    any_digit = true;
    reader.advance();
    if (reader.current() == '_') {
      reader.advance();
      if (digit_value(reader.current()) < 0) return -1;
    }
  }
  if (!any_digit) return -1;
  while (is_white_space(reader.current())) reader.advance();
  if (!reader.at_end() || overflow) return -1;
  if (negative) return value;
  return value == lowest ? -1 : -value;
}

std::string strip(std::string_view text) {
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    if (!is_strippable(next_code_point(text, next))) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c;
    U8_PREV(text.data(), begin, previous, c);
    if (c < 0 || !is_strippable(c)) break;
    end = previous;
  }
  return std::string(
      text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::string drop_code_points(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t dropped = 0; dropped < count && i < text.size(); ++dropped) {
    ++i;
    while (i < text.size() && U8_IS_TRAIL(static_cast<unsigned char>(text[i]))) ++i;
  }
  return std::string(text.substr(i));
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
  const std::string valid = to_valid_utf8(text);
  const auto length = static_cast<std::int32_t>(valid.size());
  std::size_t columns = 0;
  for (std::int32_t i = 0; i < length;) columns += columns_of(next_code_point(valid, i));
  return columns;
}

std::string fit_to_columns(std::string_view text, std::size_t columns) {
  const std::string valid = to_valid_utf8(text);
  if (columns_of(valid) <= columns) return valid;
  constexpr std::string_view ellipsis = "\u2026";
  const auto length = static_cast<std::int32_t>(valid.size());
  std::size_t used = 0;
  std::int32_t end = 0;
  for (std::int32_t i = 0; i < length;) {
    const std::size_t width = columns_of(next_code_point(valid, i));
    if (used + width + 1 > columns) break;  // one column stays for the ellipsis
    used += width;
    end = i;
  }
  return valid.substr(0, static_cast<std::size_t>(end)).append(ellipsis);
}

bool is_valid_utf8(std::string_view bytes) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return false;
  const auto length = static_cast<std::int32_t>(bytes.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes.data(), i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  return replace_code_points(bytes, [](UChar32) { return false; });
}

std::string neutralise(std::string_view text) {
  return replace_code_points(text, is_terminal_control);
}

}  // namespace folvanta
