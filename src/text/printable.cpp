#include "text/printable.h"

#include "text/code_points.h"

namespace folvanta {
namespace {

bool is_terminal_control(UChar32 c) {
  return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F);
}

// Embeddings, overrides, isolates and marks reorder the text around them as it is shown, so a page
// could make what the user reads differ from what is there (Trojan Source, CVE-2021-42574).
bool is_bidi_control(UChar32 c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x061C ||
         c == 0x200E || c == 0x200F;
}

bool is_break(UChar32 c) {
  return c == '\n' || c == '\r' || c == '\t' || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string neutralise(std::string_view text) {
  return replace_code_points(
      text, [](UChar32 c) { return is_terminal_control(c) || is_bidi_control(c); });
}

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const code_point c : code_points(text)) {
    if (c.ill_formed() || is_terminal_control(c.value) || is_bidi_control(c.value)) {
      out.append(is_break(c.value) ? " " : replacement_character);
    } else if (is_break(c.value)) {
      out.push_back(' ');
    } else {
      out.append(text.substr(c.begin, c.end - c.begin));
    }
  }
  return out;
}

}  // namespace folvanta
