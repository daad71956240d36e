/*
 * Writes strings as one line of text: a bracketed list of quoted pieces separated by commas.
 * Quotes, backslashes and unprintable characters are escaped, so a line break inside a piece
 * cannot split the line.
 */
#include "text/list_form.h"

#include <cstdio>

#include <unicode/uchar.h>

#include "text/code_points.h"

namespace folvanta {
namespace {

bool is_printable(UChar32 c) {
  // The plain space is itself a space separator, so it must be accepted before the switch. Others,
  // such as U+00A0, are escaped.
  if (c == ' ') return true;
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

void append_escape(std::string& out, UChar32 c) {
  char buffer[16];
  if (c < 0x100) {
    std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(c));
  } else if (c < 0x10000) {
    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
  } else {
    std::snprintf(buffer, sizeof buffer, "\\U%08x", static_cast<unsigned>(c));
  }
  out += buffer;
}

void append_quoted(std::string& out, const std::string& piece) {
  const bool has_single = piece.find('\'') != std::string::npos;
  const bool has_double = piece.find('"') != std::string::npos;
  // Double quotes are used only where they save escaping: it's becomes "it's", but a piece holding
  // both kinds gets single quotes and escapes its own.
  const char quote = has_single && !has_double ? '"' : '\'';
  out.push_back(quote);
  for (const code_point step : code_points(piece)) {
    const UChar32 c = step.value;
    // Tested first, because the value -1 is no character to classify or escape.
    if (step.ill_formed()) {
      out.append(replacement_character);
    } else if (c == quote || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (!is_printable(c)) {
      append_escape(out, c);
    } else {
      out.append(piece, step.begin, step.end - step.begin);
    }
  }
  out.push_back(quote);
}

}  // namespace

std::string list_form(const std::vector<std::string>& pieces) {
  std::string out = "[";
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += ", ";
    append_quoted(out, pieces[i]);
  }
  out += "]";
  return out;
}

}  // namespace folvanta
