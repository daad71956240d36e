/*
 * Puts a resolved link through two rounds of checks, first as it stands and then in the form
 * to_rfc3986 makes of it. Each round tests the characters, is_web_address and a round trip through
 * parsing or encoding. The first failure aborts the run, reporting the link as it was before
 * resolving.
 */
#pragma once
// What every resolved link must satisfy before the program may hand it to a browser.
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/open_link.h"
#include "site/web_address.h"

namespace folvanta::fuzz {

// Whether `address` holds nothing but what RFC 3986 allows: its unreserved and reserved
// characters, and "%" only as the start of a percent-encoded byte.
inline bool is_rfc3986_text(std::string_view address) {
  for (std::size_t i = 0; i < address.size(); ++i) {
    const auto byte = static_cast<unsigned char>(address[i]);
    if (byte == '%') {
      // Both hex digits must lie inside the text, so an address ending in "%4" is refused.
      if (i + 2 >= address.size() || !std::isxdigit(static_cast<unsigned char>(address[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(address[i + 2]))) {
        return false;
      }
      // Steps over the two digits; the loop's own increment passes the last of them.
      i += 2;
    } else if (byte >= 0x80 ||
               (!std::isalnum(byte) &&
                std::string_view("-._~:/?#[]@!$&'()*+,;=").find(static_cast<char>(byte)) ==
                    std::string_view::npos)) {
      return false;
    }
  }
  return true;
}

// A link that did not resolve is a valid outcome and leaves nothing to check.
inline void check_web_result(const std::optional<std::string>& result, std::string_view link) {
  if (!result) return;
  check(result->starts_with("http://") || result->starts_with("https://"),
        "a resolved link is an http or https address with its scheme in lower case", link);
  check(is_web_address(*result), "a resolved link passes is_web_address", link);
  for (const char c : *result) {
    const auto byte = static_cast<unsigned char>(c);
    check(byte > 0x20 && byte < 0x7F, "a resolved link is printable ASCII, without blanks", link);
  }
  check(parse_web_address(*result) == result, "a resolved link reads back as itself", link);

  const std::string handed_over = to_rfc3986(*result);
  check(is_rfc3986_text(handed_over), "the hand-off form holds only what RFC 3986 allows", link);
  check(is_web_address(handed_over), "the hand-off form is still a web address", link);
  check(to_rfc3986(handed_over) == handed_over, "encoding the hand-off form again changes nothing",
        link);
  // The parsed text may differ from *result in its escaping, so the two are compared only after
  // encoding again.
  const std::optional<std::string> read_back = parse_web_address(handed_over);
  check(read_back && to_rfc3986(*read_back) == handed_over,
        "the hand-off form names the address it was made from", link);
}

}  // namespace folvanta::fuzz
