/*
 * Turns the host of a web address into its serialised form, or into nothing when it is refused. An
 * input that opens with a bracket goes through parse_ipv6 and serialize_ipv6 alone. Other input is
 * percent-decoded, bounded in length, checked as UTF-8 and mapped by domain_to_ascii. The mapped
 * text, not the input, is then tested for forbidden characters and for a number at its end, which
 * hands it to parse_ipv4. That order matters, since mapping can itself produce delimiters and
 * digits.
 */
#include "site/web_host.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <unicode/uidna.h>

#include "site/web_address.h"
#include "text/ascii.h"
#include "text/unicode.h"

// The steps below follow the URL Standard's host parsing and keep its names.

namespace folvanta {
namespace {

constexpr int end_of_input = -1;

// The parts are views into `text`, which must outlive them. Even empty text gives one part, so
// callers may use back() unchecked. "a..b" gives "a", "" and "b"; "a." gives "a" and "".
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t dot; (dot = text.find('.', start)) != std::string_view::npos; start = dot + 1) {
    parts.push_back(text.substr(start, dot - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Every value from 2^32 on fails the same way, so larger ones are kept at that bound.
constexpr std::uint64_t beyond_ipv4 = std::uint64_t{1} << 32;

// Reads one part as hex after "0x", as octal after "0", otherwise as decimal: "0x1F" is 31, "017"
// is 15, and "08" fails because 8 is no octal digit. A bare "0x" leaves no digits and reads as 0.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && (input.starts_with("0x") || input.starts_with("0X"))) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input.front() == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : input) {
    const int digit = hex_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Capping inside the loop keeps the next multiplication, by 16 at most, well within 64 bits
    // however many digits follow.
    if (value > beyond_ipv4) value = beyond_ipv4;
  }
  return value;
}

bool ends_in_a_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_on_dots(domain);
  // One final dot is set aside, so "1.2.3.4." is judged by its "4". An empty domain has no part
  // before it and is no number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  bool all_digits = !last.empty();
  for (const char c : last) all_digits = all_digits && is_ascii_digit(c);
  // The digit test catches what the parse misses: "09" is no valid octal number, yet it must count
  // as one so that parse_ipv4 refuses the host instead of letting it pass as a name.
  return all_digits || parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view domain) {
  std::vector<std::string_view> parts = split_on_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const std::optional<std::uint64_t> number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills the bytes the others leave. With three parts it has two bytes, so the
  // bound is 2^16, and "1.2.3" becomes 3 + (1 << 24) + (2 << 16), which is 1.2.0.3.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
  return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
         std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

using ipv6_address = std::array<std::uint16_t, 8>;

// The dotted IPv4 address that may end an IPv6 one ("::ffff:192.0.2.1"), read from `pointer` into
// the two pieces from `piece_index` on. False when it is no such address.
bool read_embedded_ipv4(std::string_view input, std::size_t& pointer, ipv6_address& address,
                        std::size_t& piece_index) {
  const auto c = [&] { return pointer < input.size() ? static_cast<int>(input[pointer]) : -1; };
  // Four bytes need two pieces, so piece 6 is the latest start.
  if (piece_index > 6) return false;
  int numbers_seen = 0;
  while (c() != end_of_input) {
    std::optional<unsigned> ipv4_piece;
    // A dot must precede the second to fourth numbers. After the fourth nothing may follow, not
    // even a dot.
    if (numbers_seen > 0) {
      if (c() == '.' && numbers_seen < 4) {
        ++pointer;
      } else {
        return false;
      }
    }
    if (!is_ascii_digit(c())) return false;
    while (is_ascii_digit(c())) {
      const auto number = static_cast<unsigned>(c() - '0');
      if (!ipv4_piece) {
        ipv4_piece = number;
      } else if (*ipv4_piece == 0) {
        // A further digit after a leading zero: "01" is refused here, while parse_ipv4_number
        // reads it as octal.
        return false;
      } else {
        *ipv4_piece = *ipv4_piece * 10 + number;
      }
      if (*ipv4_piece > 255) return false;
      ++pointer;
    }
    // Two numbers share a piece, high byte first: 192 and 0 give 0xC000, 2 and 1 give 0x0201.
    address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
    ++numbers_seen;
    if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
  }
  return numbers_seen == 4;
}

std::optional<ipv6_address> parse_ipv6(std::string_view input) {
  ipv6_address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto c = [&] { return pointer < input.size() ? static_cast<int>(input[pointer]) : -1; };
  if (c() == ':') {
    if (pointer + 1 >= input.size() || input[pointer + 1] != ':') return std::nullopt;
    pointer += 2;
    // The gap takes one zero piece for now, and `compress` marks the piece after it. In "::1" the
    // 1 is first stored at index 1.
    compress = ++piece_index;
  }
  while (c() != end_of_input) {
    if (piece_index == 8) return std::nullopt;
    if (c() == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && hex_value(c()) >= 0) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(c()));
      ++pointer;
      ++length;
    }
    if (c() == '.') {
      if (length == 0) return std::nullopt;
      // These digits were read as hex, so step back and let them be read again as decimal.
      pointer -= static_cast<std::size_t>(length);
      if (!read_embedded_ipv4(input, pointer, address, piece_index)) return std::nullopt;
      // read_embedded_ipv4 succeeds only at the end of the input, so nothing is left to read.
      break;
    }
    if (c() == ':') {
      ++pointer;
      // A single final colon, as in "1:", is refused. In "1::" the second colon is still there and
      // starts the gap on the next turn.
      if (c() == end_of_input) return std::nullopt;
    } else if (c() != end_of_input) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Moves the pieces after the gap to the end, last one first, and zeros take their places.
    // "1::2:3" has 2 and 3 at indexes 2 and 3, `compress` 2 and piece_index 4, so two swaps put 3
    // at index 7 and 2 at index 6.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const ipv6_address& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  std::size_t longest = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t run = 0;
    while (i + run < 8 && address[i + run] == 0) ++run;
    if (run > longest) {
      longest = run;
      compress = i;
    }
    i += run == 0 ? 1 : run;
  }
  std::string out;
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // A piece before the run has already written its colon, so one more completes the "::".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string piece;
    // Testing piece.empty() gives a zero piece its single "0".
    for (unsigned value = address[i]; value != 0 || piece.empty(); value >>= 4) {
      piece.insert(piece.begin(), lower_hex_digits[value & 0xF]);
    }
    out += piece;
    if (i != 7) out += ':';
  }
  return out;
}

struct idna_closer {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// UTS #46 ToASCII as the Standard asks: nontransitional, with the bidi and CONTEXTJ checks, without
// the STD3 rules, the hyphen rules or the DNS length limits (whose errors are ignored here).
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  bool plain_ascii = true;
  for (const char c : domain) plain_ascii = plain_ascii && static_cast<unsigned char>(c) < 0x80;
  if (plain_ascii) {
    bool punycode_label = false;
    for (const std::string_view label : split_on_dots(domain)) {
      punycode_label =
          punycode_label || (label.size() >= 4 && iequals_ascii(label.substr(0, 4), "xn--"));
    }
    // For such a domain ToASCII only lower-cases; the Standard allows this shortcut.
    if (!punycode_label) {
      std::string lower;
      for (const char c : domain) lower += ascii_lower(c);
      return lower;
    }
  }
  // Keeps both the length and the first buffer size, four times as large plus 16, within ICU's
  // 32-bit lengths.
  if (domain.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 8)) {
    return std::nullopt;
  }
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UIDNA, idna_closer> idna(uidna_openUTS46(
      UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status));
  if (U_FAILURE(status)) return std::nullopt;
  // Mapping can lengthen a label many times over (U+FDFA becomes 18 letters): when the first guess
  // is too small, ICU says how much is needed.
  std::string ascii(domain.size() * 4 + 16, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const auto to_ascii = [&] {
    return uidna_nameToASCII_UTF8(idna.get(), domain.data(),
                                  static_cast<std::int32_t>(domain.size()), ascii.data(),
                                  static_cast<std::int32_t>(ascii.size()), &info, &status);
  };
  std::int32_t length = to_ascii();
  if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
    // ICU does nothing when handed a failed status, so it must be cleared before the second call.
    // A buffer of the exact length has no room for a final NUL, which ICU reports as a warning and
    // not as a failure.
    status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    ascii.assign(static_cast<std::size_t>(length), '\0');
    length = to_ascii();
  }
  if (U_FAILURE(status) || length < 0) return std::nullopt;
  ascii.resize(static_cast<std::size_t>(length));
  constexpr std::uint32_t ignored_errors =
      UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
      UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // Faults in the name arrive in info.errors, not in `status`. Emptiness needs its own test
  // because the empty-label error is ignored: a lone soft hyphen maps to nothing.
  if ((info.errors & ~ignored_errors) != 0 || ascii.empty()) return std::nullopt;
  return ascii;
}

// With "%" in the set, text is decoded only once: "%2541" becomes "%41" and is refused.
bool is_forbidden_domain_code_point(unsigned char c) {
  return c <= 0x20 || c == 0x7F ||
         std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']') || input.size() < 2) return std::nullopt;
    const std::optional<ipv6_address> address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return '[' + serialize_ipv6(*address) + ']';
  }
  const std::string domain = percent_decode(input);
  const std::size_t final_dot = domain.ends_with('.') ? 1 : 0;
  if (domain.size() - final_dot > longest_host_name) return std::nullopt;
  // Bytes that are no UTF-8 would decode to U+FFFD, which IDNA refuses.
  if (!is_valid_utf8(domain)) return std::nullopt;
  const std::optional<std::string> ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return std::nullopt;
  // Must follow the mapping, which turns a fullwidth slash (U+FF0F) into "/".
  for (const char c : *ascii_domain) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // There is no falling back to a name from here: "1.2.3.4.5" is refused.
  if (ends_in_a_number(*ascii_domain)) {
    const std::optional<std::uint32_t> address = parse_ipv4(*ascii_domain);
    if (!address) return std::nullopt;
    return serialize_ipv4(*address);
  }
  return ascii_domain;
}

}  // namespace folvanta
