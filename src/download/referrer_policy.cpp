/*
 * Works out the Referer value by parsing both addresses with libcurl's URL API, comparing their
 * origins, and then trimming the page's address in its parsed form. An address that does not
 * parse, or a page that is neither http nor https, yields an empty string, the same as a step down
 * from https.
 */
#include "download/referrer_policy.h"

#include <optional>

#include "site/curl_handles.h"
#include "text/ascii.h"

namespace folvanta {
namespace {

using parsed_url = curl_url_handle;

// With no flags set, libcurl guesses no scheme, so an address without one is refused.
std::optional<parsed_url> parse(std::string_view address) {
  parsed_url url(curl_url());
  if (!url ||
      curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  return url;
}

// libcurl allocates the text, so it is copied and released with curl_free. A part that is absent
// and a failed read both come back empty.
std::string part(const parsed_url& url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url.get(), which, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string value(text);
  curl_free(text);
  return value;
}

struct origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const origin&) const = default;
};

// The default port is filled in, so https without a port equals https with :443; the host is
// compared without regard to case.
origin origin_of(const parsed_url& url) {
  return {part(url, CURLUPART_SCHEME), ascii_lower(part(url, CURLUPART_HOST)),
          part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

}  // namespace

std::string referer_for(std::string_view referrer, std::string_view target) {
  const std::optional<parsed_url> from = parse(referrer);
  const std::optional<parsed_url> to = parse(target);
  if (!from || !to) return {};
  const origin page = origin_of(*from);
  if (page.scheme != "http" && page.scheme != "https") return {};
  if (page.scheme == "https" && origin_of(*to).scheme != "https") return {};
  const bool same_origin = page == origin_of(*to);
  const bool clean = part(*from, CURLUPART_USER).empty() &&
                     part(*from, CURLUPART_PASSWORD).empty() &&
                     part(*from, CURLUPART_FRAGMENT).empty();
  // As the page gave it, not as libcurl would write it again.
  if (same_origin && clean) return std::string(referrer);
  // Edits `from` in place, so the origins are compared before this point. A null value removes a
  // part.
  CURLU* sent = from->get();
  curl_url_set(sent, CURLUPART_USER, nullptr, 0);
  curl_url_set(sent, CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(sent, CURLUPART_FRAGMENT, nullptr, 0);
  if (!same_origin) {
    curl_url_set(sent, CURLUPART_PATH, "/", 0);
    curl_url_set(sent, CURLUPART_QUERY, nullptr, 0);
  }
  return part(*from, CURLUPART_URL);
}

}  // namespace folvanta
