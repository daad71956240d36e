#pragma once

#include <string>

#include "text/outcome.h"

namespace folvanta {

// Why a page gave nothing to read.
enum class failure_kind {
  bad_address,  // the address could not be built or is no web address
  no_response,  // no HTTP response: connection, TLS, proxy, stall or size cap; `reason` says which
  http_status,  // a response other than 200; `status` holds it
  cancelled,    // Ctrl+C while the reader waited for it
  deadline,     // the page did not arrive in time
  empty_page,   // a 200 with no text where a page of content was wanted
};

struct fetch_failure {
  failure_kind kind = failure_kind::no_response;
  long status = 0;            // for http_status
  std::string reason;         // libcurl's message, or ours, for the other kinds
  int code = 0;               // libcurl's result code, for no_response
  std::string retry_after{};  // the response's Retry-After field, for http_status
};

// A fetched value, or why there is none.
template <class T>
using fetched = outcome<T, fetch_failure>;

}  // namespace folvanta
