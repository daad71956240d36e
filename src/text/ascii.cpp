/*
 * Lowers, compares and decodes text byte by byte, so bytes past ASCII pass through unchanged and
 * no locale plays a part.
 */
#include "text/ascii.h"

#include <algorithm>

namespace folvanta {

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = ascii_lower(c);
  return lowered;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  // Texts of different lengths are unequal.
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Decoded bytes are not scanned again: "%2541" gives "%41", not "A".
    const bool escaped = text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                         hex_value(text[i + 2]) >= 0;
    if (escaped) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace folvanta
