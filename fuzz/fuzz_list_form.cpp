// Pieces of hostile text through list_form, whose output is read back by a strict parser: it must
// be a well-formed list, show only printable characters raw, and give back every piece.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/uchar.h>

#include "fuzz_support.h"
#include "text/list_form.h"

namespace folvanta::fuzz {
namespace {

// The characters list_form must escape, as its header describes them.
bool is_printable(std::int32_t c) {
  if (c == ' ') return true;
  // u_charType gives the general category, so U+00A0, a space separator, has to be escaped. Only
  // the ASCII space passes, through the test above.
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

// Upper-case digits are refused along with other characters: "a0" gives 10 * 16 + 0 = 160, while
// "A0" gives nothing.
std::optional<std::int32_t> hex_value(std::string_view digits) {
  std::int32_t value = 0;
  for (const char d : digits) {
    if (d >= '0' && d <= '9') {
      value = value * 16 + (d - '0');
    } else if (d >= 'a' && d <= 'f') {
      value = value * 16 + (d - 'a' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

// The quote is kept beside the decoded text because the choice of quote is checked separately.
struct quoted_piece {
  std::string text;
  char quote;
};

// Reads list_form's output back, failing the check on anything list_form must not write.
class list_reader {
 public:
  explicit list_reader(std::string_view form) : form_(form) {}

  std::vector<quoted_piece> pieces() {
    expect('[');
    std::vector<quoted_piece> out;
    if (peek() != ']') {
      out.push_back(piece());
      // A comma must be followed by one space and another piece, so a trailing comma fails when
      // piece() finds no quote.
      while (peek() == ',') {
        expect(','), expect(' ');
        out.push_back(piece());
      }
    }
    expect(']');
    check(at_ == form_.size(), "nothing follows the list", form_);
    return out;
  }

 private:
  // Returns NUL past the end, which matches no punctuation and no quote, so callers can look ahead
  // without testing the length first.
  char peek() const { return at_ < form_.size() ? form_[at_] : '\0'; }
  void expect(char c) {
    check(peek() == c, "list punctuation", form_);
    ++at_;
  }

  quoted_piece piece() {
    const char quote = peek();
    check(quote == '\'' || quote == '"', "a piece starts with a quote", form_);
    ++at_;
    std::string text;
    // Only the opening kind of quote ends the piece; the other kind is ordinary text. At the end
    // of the input peek() still differs from the quote, so the check inside stops an unclosed
    // piece before raw() decodes past the end.
    while (peek() != quote) {
      check(at_ < form_.size(), "a piece is closed", form_);
      if (peek() == '\\') {
        append_utf8(text, escape(quote));
      } else {
        raw(text);
      }
    }
    ++at_;
    return {std::move(text), quote};
  }

  // Control characters are not printable, so a raw tab or newline fails here and must come through
  // escape().
  void raw(std::string& text) {
    const decoded d = decode_one(form_, at_);
    check(d.code_point >= 0, "the list is valid UTF-8", form_);
    check(is_printable(d.code_point), "only printable characters are written raw", form_);
    text.append(form_.substr(at_, d.length));
    at_ += d.length;
  }

  std::int32_t escape(char quote) {
    ++at_;
    const char kind = peek();
    ++at_;
    // An escaped quote is accepted only if it is the piece's own: \" inside single quotes falls
    // through and fails as an unknown escape.
    if (kind == '\\' || kind == quote) return kind;
    if (kind == 't') return '\t';
    if (kind == 'n') return '\n';
    if (kind == 'r') return '\r';
    const std::size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
    check(digits > 0 && at_ + digits <= form_.size(), "a known escape", form_);
    const std::optional<std::int32_t> value = hex_value(form_.substr(at_, digits));
    at_ += digits;
    check(value.has_value(), "lower-case hex digits", form_);
    const std::int32_t c = *value;
    const std::size_t shortest = c < 0x100 ? 2 : c < 0x10000 ? 4 : 8;
    check(digits == shortest, "the shortest numeric escape", form_);
    check(c <= 0x10FFFF && !is_printable(c) && c != '\t' && c != '\n' && c != '\r',
          "only characters without a short form are escaped by number", form_);
    return c;
  }

  std::string_view form_;
  std::size_t at_ = 0;
};

}  // namespace
}  // namespace folvanta::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace folvanta::fuzz;
  if (size == 0) return 0;
  // The first byte is the separator, so that pieces can hold any byte at all.
  const std::string_view rest = as_text(data + 1, size - 1);
  // split() turns empty text into one empty piece, so no pieces at all, the "[]" case, needs its
  // own branch.
  const std::vector<std::string> pieces =
      rest.empty() ? std::vector<std::string>{} : split(rest, static_cast<char>(data[0]));
  const std::string form = folvanta::list_form(pieces);
  const std::vector<quoted_piece> read = list_reader(form).pieces();
  check(read.size() == pieces.size(), "one entry per piece", form);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    check(read[i].text == to_valid(pieces[i]), "each piece reads back as its valid form", form);
    const bool has_single = pieces[i].find('\'') != std::string::npos;
    const bool has_double = pieces[i].find('"') != std::string::npos;
    // "it's" expects double quotes; text with both kinds of quote, or with neither, expects single
    // ones.
    const char expected_quote = has_single && !has_double ? '"' : '\'';
    check(read[i].quote == expected_quote, "double quotes only to avoid escaping", form);
  }
  return 0;
}
