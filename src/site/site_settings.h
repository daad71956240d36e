#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include <curl/curl.h>

namespace folvanta {

inline constexpr std::string_view default_user_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/91.0.4472.164 Safari/537.36";

struct site_settings {
  std::string origin;  // "https://host[:port]", no trailing slash
  // The only trusted CA certificates, in PEM form, read once at the start; empty for the system's
  // trust store.
  std::string ca_certificates;
  std::string proxy;  // handed to libcurl; empty leaves libcurl's proxy variables in charge
  std::string user_agent{default_user_agent};
  std::chrono::seconds connect_timeout{15};
  std::chrono::seconds stall_timeout{30};   // abort when no byte has moved for this long
  std::chrono::seconds page_deadline{120};  // abort a page that takes longer than this in all
  std::size_t body_cap = 32 * 1024 * 1024;
  bool prefetch = true;  // fetch the page a reader will most likely ask for next ahead of need
};

// How patient the run is with a site that fails for a while (the retries themselves are the
// save pipeline's and the commands').
struct retry_settings {
  int retries = 3;                     // further attempts after the first; 0 for none
  std::chrono::seconds wait_max{120};  // the longest Retry-After honoured
};

// The options every request of the run shares, pages and files alike: GET, the user-agent
// header in `headers`, TLS 1.2 or newer with the peer and its name checked (against the CA
// certificates when they are given: the one place that sets them), the proxy, the connect timeout,
// and libcurl following at most 5 redirects, all within `protocols` (libcurl's list, such as
// "https"). A save turns the following off afterwards and follows redirects itself, so that each
// request carries its own Referer. A transfer dropped before its host name is resolved does not
// wait for the lookup.
void apply_site_settings(CURL* easy, const site_settings& settings, curl_slist* headers,
                         const char* protocols);

}  // namespace folvanta
