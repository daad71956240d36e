/*
 * Turns an http or https address, absolute or relative to a base, into one normal form, or into
 * nothing when it cannot be parsed. parse_web_address checks the length, basic_parse walks the
 * cleaned input byte by byte through a state machine that fills a web_url, and serialize joins the
 * parts again. Percent-encoding happens while parts are read, so serialize only adds separators. A
 * base goes through the same parser first, and its parts are copied into the result where the
 * input leaves them out.
 */
#include "site/web_address.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "site/web_host.h"
#include "text/ascii.h"
#include "text/unicode.h"

// The states and steps below follow the URL Standard (WHATWG) and keep its names, so
// that each can be checked against its text. Only what an http or https address can reach is
// here: other schemes end the parse at once, as the caller would refuse them anyway.

namespace folvanta {
namespace {

// Lies outside the byte values 0 to 255, so the states can treat the end as one more input value;
// this is why the current byte is held as an int.
constexpr int end_of_input = -1;

// The parts hold encoded text without their separators. A port equal to the scheme's default is
// left unset. The path "/" is one empty segment, and "/a/" is "a" followed by an empty one. An
// unset query differs from an empty one, which keeps its "?".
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

// The percent-encode sets, each a superset of the C0 control set (controls and all non-ASCII).
enum class encode_set { fragment, special_query, path, userinfo };

// The percent sign is in none of the sets, so escapes already in the input pass through unchanged:
// "%20" does not become "%2520", and a serialised address can be parsed again without growing.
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

// Non-ASCII code points arrive as their UTF-8 bytes, each of which is encoded on its own.
void append_encoded(std::string& out, char c, encode_set set) {
  const auto byte = static_cast<unsigned char>(c);
  if (must_encode(byte, set)) {
    append_percent_encoded(out, byte);
  } else {
    out += c;
  }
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

// At the root there is nothing to remove, so surplus ".." segments have no effect: "/../../a"
// becomes "/a".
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
  // Blanks inside the text survive this and are percent-encoded later, but line breaks vanish even
  // in the middle of a word.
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

// Returns nothing on a failure. `base` may be null, which rules out relative input; when given, it
// must be the result of an earlier parse, since its parts are copied without being encoded or
// checked again.
std::optional<web_url> basic_parse(std::string_view raw, const web_url* base) {
  const std::string input = preprocess(raw);
  const auto size = static_cast<std::ptrdiff_t>(input.size());
  web_url url;
  state st = state::scheme_start;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;

  // A state that steps the pointer back cancels the loop's increment, so the next state sees the
  // same byte. The index is signed because such a step can reach -1. The loop ends only after a
  // state has taken end_of_input without stepping back, which lets the last segment be stored.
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
          // With a base of the same scheme, "https:page" is a relative reference; with no base or
          // another scheme, "page" is read as the host.
          st = base && base->scheme == url.scheme ? state::special_relative_or_authority
                                                  : state::special_authority_slashes;
        } else {
          buffer.clear();
          st = state::no_scheme;
          // What looked like a scheme had no colon, as in "img/a.png", so reading starts over from
          // the first byte, which the loop's increment reaches from -1.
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
        // Two slashes start a new host under the base's scheme; a single one keeps the base's host
        // but begins an empty path.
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
          // Only the last "@" separates the credentials from the host, so an earlier one turns out
          // to belong to them: "u@v@h" gives the user name "u%40v". Likewise only the first colon
          // splits off the password, and later ones are encoded into it.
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
        // Inside brackets a colon belongs to an IPv6 address and does not begin the port.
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
          // A dot segment at the end leaves an empty segment, which keeps the closing slash:
          // "/a/b/.." becomes "/a/", while "/a/../b" becomes "/b".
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

// An empty password loses its colon, so "u:@h" is written as "u@h", but an empty query or fragment
// keeps its mark.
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

}  // namespace

std::optional<std::string> parse_web_address(std::string_view input) {
  // The limit applies to the input; the result can be longer, since encoding turns one byte into
  // three.
  if (input.size() > longest_web_address) return std::nullopt;
  const std::optional<web_url> url = basic_parse(input, nullptr);
  if (!url) return std::nullopt;
  return serialize(*url);
}

std::optional<std::string> parse_web_address(std::string_view input, std::string_view base) {
  if (input.size() > longest_web_address) return std::nullopt;
  // A base that is too long or does not parse counts as no base: absolute input still succeeds and
  // relative input fails.
  const std::optional<web_url> base_url =
      base.size() > longest_web_address ? std::nullopt : basic_parse(base, nullptr);
  const std::optional<web_url> url = basic_parse(input, base_url ? &*base_url : nullptr);
  if (!url) return std::nullopt;
  return serialize(*url);
}

}  // namespace folvanta
