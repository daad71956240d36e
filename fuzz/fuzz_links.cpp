// Hostile links through link completion and resolution: whatever resolves must be a web address
// that the hand-off to the desktop accepts, and must resolve as a browser would.
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "link_checks.h"
#include "platform/open_link.h"
#include "site/links.h"
#include "site/web_address.h"
#include "text/unicode.h"

namespace folvanta::fuzz {
namespace {

constexpr std::string_view origin = "https://localhost:8443";
constexpr std::string_view fixed_base = "https://localhost:8443/download/12.html";

void check_completion(std::string_view link, std::string_view prefix) {
  const std::string completed = complete_link(origin, link, prefix);
  const std::string expected =
      link.starts_with(prefix) ? std::string(origin).append(link) : std::string(link);
  check(completed == expected, "complete_link prefixes exactly the links with the prefix", link);
}

bool reference_is_web_address(std::string_view address) {
  std::string lower;
  for (const char c : address.substr(0, 8)) {
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return (lower.starts_with("http://") && address.size() > 7) ||
         (lower.starts_with("https://") && address.size() > 8);
}

std::string without_tabs_and_line_breaks(std::string_view link) {
  std::string out;
  for (const char c : link) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

void check_resolution(std::string_view base, std::string_view link) {
  const std::optional<std::string> resolved = parse_web_address(link, base);
  check_web_result(resolved, link);
  // A browser drops tabs and line breaks wherever they are in the text (bytes that are no UTF-8
  // having become U+FFFD first), and blanks around a link.
  check(parse_web_address(without_tabs_and_line_breaks(to_valid_utf8(link)), base) == resolved,
        "tabs and line breaks in a link change nothing", link);
  check(parse_web_address(" " + std::string(link) + "\n", base) == resolved,
        "blanks around a link change nothing", link);
  if (!resolved) return;
  // An absolute address is the same on any page.
  check(parse_web_address(*resolved, base) == resolved, "a resolved link resolves to itself", link);
}

}  // namespace
}  // namespace folvanta::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace folvanta::fuzz;
  const std::string_view text = as_text(data, size);
  check(folvanta::is_web_address(text) == reference_is_web_address(text), "is_web_address", text);
  check_completion(text, "/post");
  check_completion(text, "/download");
  check_web_result(folvanta::parse_web_address(text), text);
  // "page NUL link": the link found on that page, as the download screen resolves it; without a
  // NUL, the whole input is a link on a fixed page.
  const std::size_t split_at = text.find('\0');
  if (split_at == std::string_view::npos) {
    check_resolution(fixed_base, text);
  } else {
    const std::string page = folvanta::complete_link(origin, text.substr(0, split_at), "/download");
    check_resolution(page, text.substr(split_at + 1));
  }
  return 0;
}
