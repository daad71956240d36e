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

constexpr bool is_ascii_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}

// The value of a hexadecimal digit of either case, or -1 (also for any code point past ASCII).
constexpr int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The digits of hexadecimal, in each case; `hex_digits[n]` writes n (0 to 15).
inline constexpr char upper_hex_digits[] = "0123456789ABCDEF";
inline constexpr char lower_hex_digits[] = "0123456789abcdef";

// Appends `byte` as "%XX", in upper-case hex.
inline void append_percent_encoded(std::string& out, unsigned char byte) {
  out += '%';
  out += upper_hex_digits[byte >> 4];
  out += upper_hex_digits[byte & 0xF];
}

// `text` without the blanks protocols allow around a value: space, tab, CR and LF.
constexpr std::string_view trim_ascii_blanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// `text` with each "%XX" written as its byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace folvanta
