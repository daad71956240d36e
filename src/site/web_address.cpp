#include "site/web_address.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <unicode/uidna.h>

#include "text/ascii.h"
#include "text/unicode.h"

// The states and steps below follow the URL Standard (WHATWG) and keep its names, so
// that each can be checked against its text. Only what an http or https address can reach is
// here: other schemes end the parse at once, as the caller would refuse them anyway.

namespace folvanta {
namespace {

constexpr int end_of_input = -1;

struct web_url {
  std::string scheme;  // "http" or "https"
  std::string username;
  std::string password;
  std::string host;  // already serialised: a domain, dotted IPv4, or [IPv6]
  std::optional<std::uint16_t> port;
  std::vector<std::string> path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

bool is_ascii_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}

// The percent-encode sets, each a superset of the C0 control set (controls and all non-ASCII).
enum class encode_set { fragment, special_query, path, userinfo };

bool must_encode(unsigned char byte, encode_set set) {
  if (byte < 0x20 || byte > 0x7E) return true;
  std::string_view extra;
  switch (set) {
    case encode_set::fragment:
      extra = " \"<>`";
      break;
    case encode_set::special_query:
      extra = " \"#<>'";
      break;
    case encode_set::path:
      extra = " \"#<>?^`{}";
      break;
    case encode_set::userinfo:
      extra = " \"#<>?^`{}/:;=@[\\]|";
      break;
  }
  return extra.find(static_cast<char>(byte)) != std::string_view::npos;
}

void append_percent_encoded(std::string& out, unsigned char byte) {
  out += '%';
  out += upper_hex_digits[byte >> 4];
  out += upper_hex_digits[byte & 0xF];
}

// Non-ASCII code points arrive as their UTF-8 bytes, each of which is encoded on its own.
void append_encoded(std::string& out, char c, encode_set set) {
  const auto byte = static_cast<unsigned char>(c);
  if (must_encode(byte, set)) {
    append_percent_encoded(out, byte);
  } else {
    out += c;
  }
}

std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t dot; (dot = text.find('.', start)) != std::string_view::npos; start = dot + 1) {
    parts.push_back(text.substr(start, dot - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// --- Hosts ---------------------------------------------------------------------------------

// Every value from 2^32 on fails the same way, so larger ones are kept at that bound.
constexpr std::uint64_t beyond_ipv4 = std::uint64_t{1} << 32;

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
    if (value > beyond_ipv4) value = beyond_ipv4;
  }
  return value;
}

bool ends_in_a_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_on_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  bool all_digits = !last.empty();
  for (const char c : last) all_digits = all_digits && is_ascii_digit(c);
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

std::optional<ipv6_address> parse_ipv6(std::string_view input) {
  ipv6_address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto c = [&] { return pointer < input.size() ? static_cast<int>(input[pointer]) : -1; };
  if (c() == ':') {
    if (pointer + 1 >= input.size() || input[pointer + 1] != ':') return std::nullopt;
    pointer += 2;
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
      pointer -= static_cast<std::size_t>(length);
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (c() != end_of_input) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(c())) return std::nullopt;
        while (is_ascii_digit(c())) {
          const auto number = static_cast<unsigned>(c() - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            *ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (c() == ':') {
      ++pointer;
      if (c() == end_of_input) return std::nullopt;
    } else if (c() != end_of_input) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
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
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string piece;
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
  if ((info.errors & ~ignored_errors) != 0 || ascii.empty()) return std::nullopt;
  return ascii;
}

bool is_forbidden_domain_code_point(unsigned char c) {
  return c <= 0x20 || c == 0x7F ||
         std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

// The host parser for a special URL: an IPv6 address in brackets, or a domain that is percent-
// decoded, mapped by IDNA and then read as an IPv4 address when it ends in a number.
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
  for (const char c : *ascii_domain) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (ends_in_a_number(*ascii_domain)) {
    const std::optional<std::uint32_t> address = parse_ipv4(*ascii_domain);
    if (!address) return std::nullopt;
    return serialize_ipv4(*address);
  }
  return ascii_domain;
}

// --- The basic URL parser -------------------------------------------------------------------

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || iequals_ascii(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
  return segment == ".." || iequals_ascii(segment, ".%2e") || iequals_ascii(segment, "%2e.") ||
         iequals_ascii(segment, "%2e%2e");
}

void shorten(std::vector<std::string>& path) {
  if (!path.empty()) path.pop_back();
}

// Trims C0 controls and blanks at both ends and drops every tab, CR and LF, after replacing bytes
// that are no UTF-8 (the Standard reads text, so they would have been decoded as U+FFFD).
std::string preprocess(std::string_view raw) {
  const std::string text = is_valid_utf8(raw) ? std::string(raw) : to_valid_utf8(raw);
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out += text[i];
  }
  return out;
}

enum class state {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  path_start,
  path,
  query,
  fragment,
};

std::optional<web_url> basic_parse(std::string_view raw, const web_url* base) {
  const std::string input = preprocess(raw);
  const auto size = static_cast<std::ptrdiff_t>(input.size());
  web_url url;
  state st = state::scheme_start;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;

  for (std::ptrdiff_t pointer = 0;; ++pointer) {
    const int c = pointer < size ? static_cast<unsigned char>(input[pointer]) : end_of_input;
    const auto remaining_starts_with_slash = [&] {
      return pointer + 1 < size && input[pointer + 1] == '/';
    };
    const bool ends_authority = c == end_of_input || c == '/' || c == '?' || c == '#' || c == '\\';
    switch (st) {
      case state::scheme_start:
        if (is_ascii_alpha(c)) {
          buffer += ascii_lower(static_cast<char>(c));
          st = state::scheme;
        } else {
          st = state::no_scheme;
          --pointer;
        }
        break;

      case state::scheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += ascii_lower(static_cast<char>(c));
        } else if (c == ':') {
          if (buffer != "http" && buffer != "https") return std::nullopt;
          url.scheme = buffer;
          buffer.clear();
          st = base && base->scheme == url.scheme ? state::special_relative_or_authority
                                                  : state::special_authority_slashes;
        } else {
          buffer.clear();
          st = state::no_scheme;
          pointer = -1;
        }
        break;

      case state::no_scheme:
        if (!base) return std::nullopt;
        st = state::relative;
        --pointer;
        break;

      case state::special_relative_or_authority:
        if (c == '/' && remaining_starts_with_slash()) {
          st = state::special_authority_ignore_slashes;
          ++pointer;
        } else {
          st = state::relative;
          --pointer;
        }
        break;

      case state::relative:
        url.scheme = base->scheme;
        if (c == '/' || c == '\\') {
          st = state::relative_slash;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            st = state::query;
          } else if (c == '#') {
            url.fragment = "";
            st = state::fragment;
          } else if (c != end_of_input) {
            url.query.reset();
            shorten(url.path);
            st = state::path;
            --pointer;
          }
        }
        break;

      case state::relative_slash:
        if (c == '/' || c == '\\') {
          st = state::special_authority_ignore_slashes;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          st = state::path;
          --pointer;
        }
        break;

      case state::special_authority_slashes:
        st = state::special_authority_ignore_slashes;
        if (c == '/' && remaining_starts_with_slash()) {
          ++pointer;
        } else {
          --pointer;
        }
        break;

      case state::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          st = state::authority;
          --pointer;
        }
        break;

      case state::authority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (const char b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password : url.username, b,
                           encode_set::userinfo);
          }
          buffer.clear();
        } else if (ends_authority) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          st = state::host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case state::host:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          std::optional<std::string> host = parse_host(buffer);
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          buffer.clear();
          st = state::port;
        } else if (ends_authority) {
          --pointer;
          if (buffer.empty()) return std::nullopt;
          std::optional<std::string> host = parse_host(buffer);
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          buffer.clear();
          st = state::path_start;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case state::port:
        if (is_ascii_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (ends_authority) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (const char digit : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(digit - '0');
              if (port > 0xFFFF) return std::nullopt;
            }
            url.port = static_cast<std::uint16_t>(port);
            if (url.port == default_port(url.scheme)) url.port.reset();
            buffer.clear();
          }
          st = state::path_start;
          --pointer;
        } else {
          return std::nullopt;
        }
        break;

      case state::path_start:
        st = state::path;
        if (c != '/' && c != '\\') --pointer;
        break;

      case state::path:
        if (c == end_of_input || c == '/' || c == '\\' || c == '?' || c == '#') {
          const bool slash = c == '/' || c == '\\';
          if (is_double_dot_segment(buffer)) {
            shorten(url.path);
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot_segment(buffer)) {
            if (!slash) url.path.emplace_back();
          } else {
            url.path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query = "";
            st = state::query;
          } else if (c == '#') {
            url.fragment = "";
            st = state::fragment;
          }
        } else {
          append_encoded(buffer, static_cast<char>(c), encode_set::path);
        }
        break;

      case state::query:
        // UTF-8 is the only encoding here, so the query is encoded as it is read.
        if (c == '#') {
          url.fragment = "";
          st = state::fragment;
        } else if (c != end_of_input) {
          append_encoded(*url.query, static_cast<char>(c), encode_set::special_query);
        }
        break;

      case state::fragment:
        if (c != end_of_input)
          append_encoded(*url.fragment, static_cast<char>(c), encode_set::fragment);
        break;
    }
    if (pointer >= size) break;
  }
  return url;
}

std::string serialize(const web_url& url) {
  std::string out = url.scheme + "://";
  if (!url.username.empty() || !url.password.empty()) {
    out += url.username;
    if (!url.password.empty()) out += ':' + url.password;
    out += '@';
  }
  out += url.host;
  if (url.port) out += ':' + std::to_string(*url.port);
  for (const std::string& segment : url.path) out += '/' + segment;
  if (url.query) out += '?' + *url.query;
  if (url.fragment) out += '#' + *url.fragment;
  return out;
}

// --- RFC 3986 -------------------------------------------------------------------------------

enum class component { authority, path, query, fragment };

bool allowed_by_rfc3986(char c, component where) {
  if (is_ascii_alpha(c) || is_ascii_digit(c)) return true;
  if (std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos) return true;
  switch (where) {
    case component::authority:
      return c == '[' || c == ']';  // an IPv6 address
    case component::path:
      return c == '/';
    case component::query:
    case component::fragment:
      return c == '/' || c == '?';
  }
  return false;
}

}  // namespace

std::optional<std::string> parse_web_address(std::string_view input) {
  if (input.size() > longest_web_address) return std::nullopt;
  const std::optional<web_url> url = basic_parse(input, nullptr);
  if (!url) return std::nullopt;
  return serialize(*url);
}

std::optional<std::string> parse_web_address(std::string_view input, std::string_view base) {
  if (input.size() > longest_web_address) return std::nullopt;
  const std::optional<web_url> base_url =
      base.size() > longest_web_address ? std::nullopt : basic_parse(base, nullptr);
  const std::optional<web_url> url = basic_parse(input, base_url ? &*base_url : nullptr);
  if (!url) return std::nullopt;
  return serialize(*url);
}

std::string to_rfc3986(std::string_view address) {
  std::string out;
  out.reserve(address.size());
  std::size_t i = 0;
  component where = component::path;
  // The scheme and "://" as they are; the authority follows them.
  const std::size_t scheme_end = address.find("://");
  if (scheme_end != std::string_view::npos && scheme_end > 0 && is_ascii_alpha(address[0])) {
    bool scheme = true;
    for (const char c : address.substr(0, scheme_end)) {
      scheme =
          scheme && (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.');
    }
    if (scheme) {
      i = scheme_end + 3;
      out.append(address.substr(0, i));
      where = component::authority;
    }
  }
  for (; i < address.size(); ++i) {
    const char c = address[i];
    if (where == component::authority && c == '/') where = component::path;
    if ((where == component::authority || where == component::path) && c == '?') {
      where = component::query;
      out += c;
    } else if (where != component::fragment && c == '#') {
      where = component::fragment;
      out += c;
    } else if (c == '%' && i + 2 < address.size() && hex_value(address[i + 1]) >= 0 &&
               hex_value(address[i + 2]) >= 0) {
      out.append(address.substr(i, 3));
      i += 2;
    } else if (allowed_by_rfc3986(c, where)) {
      out += c;
    } else {
      append_percent_encoded(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

}  // namespace folvanta
