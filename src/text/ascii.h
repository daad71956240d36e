#pragma once
// ASCII rules that protocols and file systems apply byte by byte, whatever the text's script.
#include <string>
#include <string_view>

namespace folvanta {

// `c` with A to Z lowered; every other byte unchanged.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string ascii_lower(std::string_view text);

// Whether `a` and `b` are equal once A to Z are lowered in both.
bool iequals_ascii(std::string_view a, std::string_view b);

// The value of a hexadecimal digit of either case, or -1 (also for any code point past ASCII).
constexpr int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `text` with each "%XX" written as its byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace folvanta
