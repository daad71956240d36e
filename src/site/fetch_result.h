#pragma once

#include <string>
#include <utility>
#include <variant>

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
  long status = 0;     // for http_status
  std::string reason;  // libcurl's message, or ours, for the other kinds
};

// A fetched value, or why there is none.
template <class T>
class fetched {
 public:
  fetched(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  fetched(fetch_failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  const fetch_failure& failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, fetch_failure> state_;
};

}  // namespace folvanta
