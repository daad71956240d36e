/*
 * Rewrites an address so that bytes RFC 3986 does not allow where they stand become percent
 * escapes. After copying a valid scheme, to_rfc3986 makes one pass, moving forward from authority
 * to path, query and fragment as delimiters appear, and asks allowed_by_rfc3986 about the other
 * bytes. Escapes already present are copied whole, so they are not encoded twice.
 */
#include <string>
#include <string_view>

#include "site/web_address.h"
#include "text/ascii.h"

namespace folvanta {
namespace {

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
    // Only the state changes here; the slash itself is written below, by the path's rule.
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
      // A "%" without two hex digits after it also ends up here: "50%" becomes "50%25".
      append_percent_encoded(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

}  // namespace folvanta
