#include "site/links.h"

#include "site/curl_url.h"

namespace folvanta {

std::string complete_link(std::string_view origin, std::string_view link, std::string_view prefix) {
  if (link.starts_with(prefix)) return std::string(origin).append(link);
  return std::string(link);
}

std::optional<std::string> resolve_web_link(std::string_view base, std::string_view link) {
  curl_url_handle url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(base).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  const std::string reference(link);
  CURLUcode rc;
  if (reference.starts_with('#')) {
    // libcurl drops the last path segment for a fragment-only reference; a browser keeps the page.
    rc = curl_url_set(url.get(), CURLUPART_FRAGMENT, reference.c_str() + 1, 0);
  } else {
    rc = curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), 0);
  }
  if (rc != CURLUE_OK) return std::nullopt;
  const std::optional<std::string> scheme = url_part(url.get(), CURLUPART_SCHEME);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return std::nullopt;
  return url_part(url.get(), CURLUPART_URL);
}

}  // namespace folvanta
