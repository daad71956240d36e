#include "settings/dotted_keys.h"

namespace folvanta {
namespace {

// Where the string that opens at `at` ends (past its closing quote), counting the line feeds it
// spans into `line`. A string left open ends at the line's end (single-line) or the text's end.
std::size_t past_string(std::string_view text, std::size_t at, std::size_t& line) {
  const char quote = text[at];
  const bool basic = quote == '"';
  const std::string_view delimiter = basic ? "\"\"\"" : "'''";
  const bool multi_line = text.substr(at, 3) == delimiter;
  std::size_t i = at + (multi_line ? 3 : 1);
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      if (!multi_line) return i;
      ++line;
    } else if (basic && c == '\\') {
      ++i;
      if (i < text.size() && text[i] == '\n') ++line;
    } else if (c == quote) {
      if (!multi_line) return i + 1;
      if (text.substr(i, 3) == delimiter) {
        i += 3;
        for (int extra = 0; extra < 2 && i < text.size() && text[i] == quote; ++extra) ++i;
        return i;  // up to two more quotes belong to the content
      }
    }
    ++i;
  }
  return i;
}

}  // namespace

std::optional<std::size_t> line_of_overdotted_key(std::string_view text) {
  std::size_t line = 1;
  std::size_t dots = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      i = past_string(text, i, line);
      continue;
    }
    if (c == '#') {
      i = text.find('\n', i);
      if (i == text.npos) break;
      continue;
    }
    if (c == '\n') {
      ++line;
      dots = 0;
    } else if (c == '.') {
      if (++dots >= most_key_parts) return line;
    } else if (c == '=' || c == ',' || c == '[' || c == ']' || c == '{' || c == '}') {
      dots = 0;
    }
    ++i;
  }
  return std::nullopt;
}

std::optional<std::string> overdotted_key(std::string_view text) {
  const std::optional<std::size_t> line = line_of_overdotted_key(text);
  if (!line) return std::nullopt;
  return std::to_string(*line) + ": " + std::string(overdotted_key_problem);
}

}  // namespace folvanta
