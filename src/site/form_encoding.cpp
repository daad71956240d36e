#include "site/form_encoding.h"

#include <stdexcept>

#include "site/curl_url.h"

namespace folvanta {

std::string form_encode(std::string_view value) {
  // libcurl encodes a value appended to a query; its own form is the one the site has always been
  // sent, so it does the encoding here too.
  curl_url_handle url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, "https://form.invalid/", 0) != CURLUE_OK) {
    throw std::runtime_error("libcurl could not make an address");
  }
  const std::string pair = "v=" + std::string(value);
  if (curl_url_set(url.get(), CURLUPART_QUERY, pair.c_str(), CURLU_APPENDQUERY | CURLU_URLENCODE) !=
      CURLUE_OK) {
    throw std::runtime_error("libcurl could not encode a query");
  }
  const std::optional<std::string> query = url_part(url.get(), CURLUPART_QUERY);
  if (!query || !query->starts_with("v=")) throw std::runtime_error("libcurl lost the query");
  return query->substr(2);
}

}  // namespace folvanta
