/*
 * Reads a whole typed line as a signed 64-bit number, one code point at a time, giving -1 for text
 * that breaks the form.
 */
#include "console/text.h"

#include <limits>

#include <unicode/uchar.h>

#include "text/code_points.h"
#include "text/unicode.h"

namespace folvanta {
namespace {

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
    // Tests whether the next step would pass the minimum: at -922337203685477580 the digit 8 still
    // fits and 9 overflows.
    if (value < (lowest + digit) / 10) overflow = true;
    if (!overflow) value = value * 10 - digit;
    any_digit = true;
    ++at;
    if (at->value == '_') {
      ++at;
      // An underscore must have a digit after it: "1_000" is 1000, but "1_" and "1__0" are -1.
      if (digit_value(at->value) < 0) return -1;
    }
  }
  if (!any_digit) return -1;
  while (is_white_space(at->value)) ++at;
  if (at != points.end() || overflow) return -1;
  if (negative) return value;
  // The minimum has no positive counterpart, so negating it would overflow.
  return value == lowest ? -1 : -value;
}

}  // namespace folvanta
