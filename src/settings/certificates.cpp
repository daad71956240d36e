#include "settings/certificates.h"

namespace folvanta {
namespace {

constexpr std::string_view begin_line = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view end_line = "-----END CERTIFICATE-----";

bool is_base64(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text between the two lines: base64 in whole groups of four, blanks and line breaks aside,
// whose first byte opens a DER SEQUENCE (0x30, so the text starts with 'M'), as a certificate does.
bool is_certificate_body(std::string_view body) {
  std::size_t characters = 0;
  for (const char c : body) {
    if (is_blank(c)) continue;
    if (!is_base64(c) || (characters == 0 && c != 'M')) return false;
    ++characters;
  }
  return characters > 0 && characters % 4 == 0;
}

}  // namespace

bool holds_pem_certificate(std::string_view text) {
  for (std::size_t begin = text.find(begin_line); begin != text.npos;
       begin = text.find(begin_line, begin + 1)) {
    if (begin != 0 && text[begin - 1] != '\n') continue;
    const std::size_t body = begin + begin_line.size();
    const std::size_t end = text.find(end_line, body);
    if (end == text.npos) return false;
    if (is_certificate_body(text.substr(body, end - body))) return true;
  }
  return false;
}

}  // namespace folvanta
