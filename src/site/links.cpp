#include "site/links.h"

#include "site/curl_url.h"

namespace folvanta {
namespace {

// libcurl refuses control bytes anywhere in a link but in a fragment set on its own, and a NUL
// would cut the link short before libcurl sees the rest.
bool has_control_byte(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A fragment with each blank written as %20, as libcurl writes the fragment of any other link.
std::string encode_blanks(std::string_view fragment) {
  std::string out;
  for (const char c : fragment) {
    if (c == ' ') {
      out += "%20";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string complete_link(std::string_view origin, std::string_view link, std::string_view prefix) {
  if (link.starts_with(prefix)) return std::string(origin).append(link);
  return std::string(link);
}

std::optional<std::string> resolve_web_link(std::string_view base, std::string_view link) {
  if (has_control_byte(base) || has_control_byte(link)) return std::nullopt;
  curl_url_handle url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(base).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  const std::string reference(link);
  CURLUcode rc;
  if (reference.starts_with('#')) {
    // libcurl drops the last path segment for a fragment-only reference; a browser keeps the page.
    rc = curl_url_set(url.get(), CURLUPART_FRAGMENT, encode_blanks(link.substr(1)).c_str(), 0);
  } else {
    rc = curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), 0);
  }
  if (rc != CURLUE_OK) return std::nullopt;
  const std::optional<std::string> scheme = url_part(url.get(), CURLUPART_SCHEME);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return std::nullopt;
  return url_part(url.get(), CURLUPART_URL);
}

}  // namespace folvanta
