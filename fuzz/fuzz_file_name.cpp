// Whatever a server says a file is called: the name that comes out is one safe file in the
// folder, on every system, and making it safe again changes nothing.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "download/file_name.h"
#include "fuzz_support.h"

namespace folvanta::fuzz {
namespace {

// Applied only to a name's first and last character, so dots and blanks inside a name are allowed.
bool is_blank_or_dot(std::int32_t c) {
  return c == '.' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 ||
         c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_forbidden(std::int32_t c) {
  // The c < 0x80 test must come before the cast to char: 0x13A would otherwise narrow to 0x3A, a
  // colon, and a harmless letter would count as forbidden.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200B || c == 0x200E ||
         c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) ||
         c == 0xFEFF ||
         (c < 0x80 &&
          std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos);
}

// Changes ASCII letters only, whatever the locale; the bytes of longer UTF-8 characters pass
// through, which the superscript digits in is_device_name rely on.
std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Windows' device names, read as Windows reads them: the part before the first dot, without
// the blanks and dots at its end.
bool is_device_name(std::string_view name) {
  // Without a dot, find gives npos and the stem is the whole name. "nul .tar.gz" gives "nul ",
  // then "nul", and so matches NUL.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.remove_suffix(1);
  const std::string upper = upper_ascii(stem);
  static constexpr std::array<std::string_view, 6> fixed = {"CON", "PRN",    "AUX",
                                                            "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : fixed) {
    if (upper == device) return true;
  }
  // At least four bytes are needed, so a bare "COM" is no device and rest below is never empty.
  if (upper.size() < 4 || (upper.substr(0, 3) != "COM" && upper.substr(0, 3) != "LPT")) {
    return false;
  }
  const std::string rest = upper.substr(3);
  // "COM1" matches but "COM10" does not. The superscripts one, two and three take two bytes each
  // in UTF-8, so they are compared as whole strings.
  return (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') || rest == "\u00B9" ||
         rest == "\u00B2" || rest == "\u00B3";
}

void check_safe(const std::string& name, std::string_view input) {
  check(name.size() <= longest_file_name, "at most 200 bytes", input);
  const std::vector<std::int32_t> cps = code_points(name);
  for (const std::int32_t c : cps) {
    // Comes before is_forbidden, whose c < 0x20 would also hold for a negative value and report
    // the wrong failure.
    check(c >= 0, "valid UTF-8", input);
    check(!is_forbidden(c), "no separator, control, bidi or forbidden character", input);
  }
  // An empty name passes here, and front() and back() below need at least one character.
  if (name.empty()) return;
  check(!is_blank_or_dot(cps.front()) && !is_blank_or_dot(cps.back()),
        "no dot or blank at either end", input);
  check(!is_device_name(name), "no device name", input);
  check(safe_file_name(name) == name, "a safe name stays as it is", input);
}

}  // namespace
}  // namespace folvanta::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace folvanta::fuzz;
  const std::string_view text = as_text(data, size);
  const std::string safe = folvanta::safe_file_name(text);
  check_safe(safe, text);
  check_safe(folvanta::safe_file_name(folvanta::name_from_content_disposition(text)), text);
  check_safe(folvanta::safe_file_name(folvanta::name_from_address(text)), text);
  // The number runs from 1 to 1000, taken from the input's size so that a failing input repeats
  // exactly.
  if (!safe.empty()) check_safe(folvanta::numbered_file_name(safe, size % 1000 + 1), text);
  // "header NUL address NUL title", as a response and a book give them.
  const std::size_t first = text.find('\0');
  // With no first NUL, second is npos too, so testing second alone covers both.
  const std::size_t second = first == std::string_view::npos ? first : text.find('\0', first + 1);
  if (second != std::string_view::npos) {
    // For "a NUL bc NUL d", first is 1 and second is 4: the address is the 2 bytes from 2, the
    // title starts at 5. Further NULs stay in the title.
    const std::string chosen =
        folvanta::choose_file_name({.content_disposition = text.substr(0, first),
                                    .content_type = "text/plain",
                                    .address = text.substr(first + 1, second - first - 1),
                                    .title = text.substr(second + 1)});
    // check_safe lets an empty name through, so this has to be checked separately.
    check(!chosen.empty(), "a name is always chosen", text);
    check_safe(chosen, text);
  }
  return 0;
}
