#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

#include <curl/curl.h>

#include "platform/interrupt.h"
#include "site/fetch_result.h"
#include "site/stall_watch.h"

namespace folvanta {

// What one GET of a page gave, before anything is written about it.
struct page_response {
  CURLcode code = CURLE_OK;  // anything but CURLE_OK: no HTTP response came
  long status = 0;
  std::string body;
  std::string address;  // where it ended, after redirects
  std::string reason;   // why no response came, as the failure line says it
  failure_kind kind = failure_kind::no_response;  // when no response came
};

// The state of one page transfer, watched by libcurl's callbacks.
struct transfer {
  using clock = std::chrono::steady_clock;

  transfer(std::size_t body_cap, clock::duration stall_timeout, clock::duration page_deadline)
      : cap(body_cap), stall(stall_timeout), deadline(clock::now() + page_deadline) {}

  std::string body;
  std::size_t cap;
  stall_watch stall;
  clock::time_point deadline;
  bool over_cap = false;
  bool overdue = false;
  const platform::stoppable_transfer* stop = nullptr;  // set while a reader waits for it
  std::atomic<bool> abandon{false};                    // set from another thread: drop it now
  // When a byte last moved (or the connection came up), read from another thread.
  std::atomic<clock::rep> last_activity{clock::now().time_since_epoch().count()};
};

// libcurl's handles for the run: one easy handle for every request and the multi handle that
// drives it and keeps its connection.
struct curl_handles {
  CURL* easy;
  CURLM* multi;
};

// Performs the request set up on `handles.easy` to its end, feeding `into`. Returns when it is
// done, failed, or `into.abandon` is set (then with CURLE_ABORTED_BY_CALLBACK).
page_response run_transfer(curl_handles handles, transfer& into);

// Sets the callbacks that feed and watch a transfer on `easy`.
void watch_transfers(CURL* easy);

}  // namespace folvanta
