// Typed lines and page text through the text functions, each compared with a small reference
// written from its documented contract.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uchar.h>

#include "console/text.h"
#include "fuzz_support.h"
#include "text/unicode.h"

namespace folvanta::fuzz {
namespace {

constexpr std::int32_t replacement = 0xFFFD;

// Ill-formed units arrive as -1, which lies in none of these ranges, so they are never trimmed as
// white space.
bool is_be_int_space(std::int32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The 29 characters of the stripping set: the white space above and the information separators.
bool is_strippable(std::int32_t c) {
  // The separators 0x1C to 0x1F are the difference between the two sets: reference_strip removes
  // them, while reference_be_int refuses a number wrapped in them.
  return is_be_int_space(c) || (c >= 0x1C && c <= 0x1F);
}

// Every decoded unit of `text` that `keep` accepts as it is, the others as U+FFFD.
template <typename Keep>
std::string replaced(std::string_view text, Keep keep) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const decoded d = decode_one(text, i);
    // An ill-formed unit gives one U+FFFD however many bytes it spans: the bytes E2 82 41 become
    // one U+FFFD and then "A".
    if (d.code_point >= 0 && keep(d.code_point)) {
      out.append(text.substr(i, d.length));
    } else {
      append_utf8(out, replacement);
    }
    i += d.length;
  }
  return out;
}

// The value of the ASCII digit string `digits` with `negative` sign, or -1 outside 64 bits.
std::int64_t value_of(std::string digits, bool negative) {
  // For "000" nothing but zeros is found, so the whole string is erased and the magnitude stays 0.
  digits.erase(0, digits.find_first_not_of('0'));
  // Nineteen digits stay below 10^19, which fits in 64 unsigned bits, so the loop below cannot
  // wrap.
  if (digits.size() > 19) return -1;
  std::uint64_t magnitude = 0;
  for (const char d : digits) magnitude = magnitude * 10 + static_cast<std::uint64_t>(d - '0');
  constexpr std::uint64_t top = std::numeric_limits<std::int64_t>::max();
  if (!negative) return magnitude <= top ? static_cast<std::int64_t>(magnitude) : -1;
  // 2^63 is valid only with a minus sign and has no positive counterpart to negate, so it is
  // returned directly.
  if (magnitude == top + 1) return std::numeric_limits<std::int64_t>::min();
  return magnitude <= top ? -static_cast<std::int64_t>(magnitude) : -1;
}

std::int64_t reference_be_int(std::string_view text) {
  const std::vector<std::int32_t> cps = code_points(text);
  std::size_t i = 0, end = cps.size();
  while (i < end && is_be_int_space(cps[i])) ++i;
  while (end > i && is_be_int_space(cps[end - 1])) --end;
  bool negative = false;
  // Takes one sign at most. A second sign, or a blank after the first, reaches the digit loop and
  // is refused.
  if (i < end && (cps[i] == '+' || cps[i] == '-')) negative = cps[i++] == '-';
  std::string digits;
  bool after_underscore = true;  // so that a leading underscore is refused too
  for (; i < end; ++i) {
    if (cps[i] == '_') {
      if (after_underscore) return -1;
      after_underscore = true;
      continue;
    }
    // Decimal digits of any script count, so an Arabic-Indic three adds '3'.
    const std::int32_t digit = cps[i] >= 0 ? u_charDigitValue(cps[i]) : -1;
    if (digit < 0) return -1;
    digits.push_back(static_cast<char>('0' + digit));
    after_underscore = false;
  }
  // The flag is still set after a trailing underscore, so "5_" is refused here, and "1__2" already
  // in the loop.
  if (digits.empty() || after_underscore) return -1;
  return value_of(digits, negative);
}

std::string reference_strip(std::string_view text) {
  // Byte offsets of the decoded units, so the result is cut from the original bytes and ill-formed
  // ones inside it stay unchanged. For " é " they are 0, 1, 3 and the end 4; trimming leaves unit
  // 1, the two bytes from 1 to 3.
  std::vector<std::size_t> starts;
  std::vector<std::int32_t> cps;
  for (std::size_t i = 0; i < text.size();) {
    const decoded d = decode_one(text, i);
    starts.push_back(i);
    cps.push_back(d.code_point);
    i += d.length;
  }
  // The extra offset keeps starts[last] valid when nothing is trimmed at the end, and for empty
  // text.
  starts.push_back(text.size());
  std::size_t first = 0, last = cps.size();
  while (first < last && is_strippable(cps[first])) ++first;
  while (last > first && is_strippable(cps[last - 1])) --last;
  return std::string(text.substr(starts[first], starts[last] - starts[first]));
}

void check_conversions(std::string_view text) {
  const std::string valid = to_valid_utf8(text);
  check(valid == replaced(text, [](std::int32_t) { return true; }), "to_valid_utf8", text);
  check(!is_valid_utf8(text) || valid == text, "to_valid_utf8 keeps valid text", text);

  const std::string safe = neutralise(text);
  check(safe == replaced(text, [](std::int32_t c) { return !is_unsafe_to_show(c); }), "neutralise",
        text);
  check(is_valid_utf8(safe), "neutralise gives valid UTF-8", text);
  for (const std::int32_t c : code_points(safe)) {
    check(!is_unsafe_to_show(c), "neutralise leaves no terminal or bidi control", text);
  }
  // Holds because the U+FFFD put in is itself neither a terminal nor a bidi control.
  check(neutralise(safe) == safe, "neutralise is idempotent", text);
  // Both routes turn each ill-formed unit into one U+FFFD, so repairing the text first must make
  // no difference.
  check(neutralise(valid) == safe, "neutralise after to_valid_utf8 changes nothing", text);
}

void check_strip(std::string_view text) {
  const std::string stripped = strip(text);
  check(stripped.size() <= text.size(), "strip never grows the text", text);
  check(strip(stripped) == stripped, "strip is idempotent", text);
  check(stripped == reference_strip(text), "strip", text);
}

}  // namespace
}  // namespace folvanta::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace folvanta::fuzz;
  const std::string_view text = as_text(data, size);
  check(folvanta::be_int(text) == reference_be_int(text), "be_int", text);
  check_conversions(text);
  check_strip(text);
  return 0;
}
