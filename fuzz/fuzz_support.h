#pragma once
// Helpers shared by the fuzz targets: a failed check aborts with a message, which libFuzzer
// records as a crash together with the input that caused it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace folvanta::fuzz {

[[noreturn]] inline void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz check failed: %s\n  detail (%zu bytes): ", what, detail.size());
  for (const char c : detail) std::fprintf(stderr, "%02x", static_cast<unsigned char>(c));
  std::fprintf(stderr, "\n");
  std::abort();
}

inline void check(bool holds, const char* what, std::string_view detail = {}) {
  if (!holds) fail(what, detail);
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// One unit of UTF-8 decoding: a code point, or -1 for a maximal ill-formed subsequence.
struct decoded {
  std::int32_t code_point;
  std::size_t length;
};

// Decodes with the "maximal subpart" rule of the Unicode standard (Table 3-7), written here
// independently of ICU so the targets compare the code against a second opinion.
inline decoded decode_one(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t needed = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  std::int32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2, value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {-1, 1};
  }
  std::size_t length = 1;
  for (; length <= needed; ++length) {
    if (at + length >= text.size()) return {-1, length};
    const unsigned char next = byte(at + length);
    const bool fits = length == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
    if (!fits) return {-1, length};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length};
}

// The code points of `text`, -1 standing for each ill-formed subsequence.
inline std::vector<std::int32_t> code_points(std::string_view text) {
  std::vector<std::int32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const decoded d = decode_one(text, i);
    out.push_back(d.code_point);
    i += d.length;
  }
  return out;
}

inline bool is_valid_utf8(std::string_view text) {
  for (const std::int32_t c : code_points(text)) {
    if (c < 0) return false;
  }
  return true;
}

inline void append_utf8(std::string& out, std::int32_t c) {
  const auto put = [&](std::int32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6)), put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12)), put(0x80 | ((c >> 6) & 0x3F)), put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18)), put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F)), put(0x80 | (c & 0x3F));
  }
}

// `text` with each ill-formed subsequence replaced by U+FFFD.
inline std::string to_valid(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const decoded d = decode_one(text, i);
    if (d.code_point >= 0) {
      out.append(text.substr(i, d.length));
    } else {
      append_utf8(out, 0xFFFD);
    }
    i += d.length;
  }
  return out;
}

inline bool is_terminal_control(std::int32_t c) {
  return (c >= 0 && c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F);
}

inline bool is_bidi_control(std::int32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x061C ||
         c == 0x200E || c == 0x200F;
}

// What neutralise replaces.
inline bool is_unsafe_to_show(std::int32_t c) {
  return is_terminal_control(c) || is_bidi_control(c);
}

// Splits on every occurrence of `separator`; n separators give n + 1 pieces.
inline std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    pieces.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

// Shapes too large for a fuzzer's inputs, made from a small one: an input that starts with byte
// 0x01 is "\x01", a repeat count (two bytes, big-endian), a unit, a NUL and a tail; it stands for
// the unit repeated that many times, then the tail (deep nesting, a key of many dotted parts). Any
// other input stands for itself.
inline std::string expand_shape(std::string_view input) {
  if (input.size() < 3 || input[0] != '\x01') return std::string(input);
  const std::size_t repeat =
      static_cast<unsigned char>(input[1]) * 256u + static_cast<unsigned char>(input[2]);
  const std::string_view rest = input.substr(3);
  const std::size_t end = rest.find('\0');
  const std::string_view unit = rest.substr(0, end);
  const std::string_view tail = end == rest.npos ? std::string_view() : rest.substr(end + 1);
  // Large enough for any limit the shapes are aimed at (nesting past 2,048 levels, 40,000 dotted
  // parts), small enough to keep the executions fast.
  constexpr std::size_t longest = 256 * 1024;
  std::string text;
  while (text.size() + unit.size() <= longest && text.size() < unit.size() * repeat) {
    text.append(unit);
  }
  return text.append(tail);
}

}  // namespace folvanta::fuzz
