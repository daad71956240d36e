#pragma once
// One owner type per kind of libcurl handle, for the page client and the saves alike: made
// checked, never copied, cleaned up once.
#include <memory>
#include <stdexcept>
#include <string>

#include <curl/curl.h>

namespace folvanta {

struct curl_easy_deleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct curl_multi_deleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct curl_share_deleter {
  void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
struct curl_slist_deleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct curl_url_deleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

using easy_handle = std::unique_ptr<CURL, curl_easy_deleter>;
using multi_handle = std::unique_ptr<CURLM, curl_multi_deleter>;
using share_handle = std::unique_ptr<CURLSH, curl_share_deleter>;
using header_list = std::unique_ptr<curl_slist, curl_slist_deleter>;
using curl_url_handle = std::unique_ptr<CURLU, curl_url_deleter>;

// A new easy handle; throws when libcurl cannot make one.
inline easy_handle make_easy_handle() {
  easy_handle handle(curl_easy_init());
  if (!handle) throw std::runtime_error("libcurl could not make a handle");
  return handle;
}

// Adds one header line to `headers`; throws when libcurl cannot make the list longer.
inline void append_header(header_list& headers, const std::string& line) {
  curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
  if (!longer) throw std::runtime_error("libcurl could not make a header list");
  static_cast<void>(headers.release());
  headers.reset(longer);
}

}  // namespace folvanta
