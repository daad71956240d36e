#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

#include <curl/curl.h>

#include "platform/interrupt.h"
#include "site/curl_handles.h"
#include "site/fetch_result.h"
#include "site/stall_watch.h"

namespace folvanta {

// What one GET of a page gave, before anything is written about it.
struct page_response {
  CURLcode code = CURLE_OK;  // anything but CURLE_OK: no HTTP response came
  long status = 0;
  std::string body;
  std::string address;      // where it ended, after redirects
  std::string reason;       // why no response came, as the failure line says it
  std::string retry_after;  // the Retry-After field of the last response
  failure_kind kind = failure_kind::no_response;  // when no response came
};

// Whatever runs a transfer on a multi handle: told once, when its transfer has ended and been taken
// off the handle (by drive_transfers, never from inside a libcurl callback).
class transfer_owner {
 public:
  virtual void transfer_ended(CURL* easy, CURLcode code) = 0;

 protected:
  ~transfer_owner() = default;
};

// A multi handle that transfers of other owners (saves) move on, as the pages' own transfers do.
class transfer_runner {
 public:
  // Hands the request set up on `easy` to the multi handle; `owner` is told when it ends, and both
  // must stay put until then or until abandon.
  virtual void start(CURL* easy, transfer_owner& owner) = 0;
  // Takes a transfer that has not ended off the handle; its owner is not told.
  virtual void abandon(CURL* easy) = 0;
  // Waits until a transfer has something to do or `longest` has passed, then moves them all on.
  virtual void move_on(std::chrono::milliseconds longest) = 0;
  // How many connections to one host the transfers may open (HTTP/1.1 transfers side by side; on
  // HTTP/2 they are streams of one connection all the same).
  virtual void allow_connections_per_host(long count) = 0;

 protected:
  ~transfer_runner() = default;
};

// One page transfer on an easy handle of its own, among the others on the run's multi handle. It
// moves on only while the multi handle is driven (drive_transfers), on the thread that drives it.
struct transfer final : transfer_owner {
  using clock = std::chrono::steady_clock;

  transfer(std::size_t body_cap, clock::duration stall_timeout, clock::duration page_deadline)
      : cap(body_cap), stall(stall_timeout), deadline(clock::now() + page_deadline) {}
  transfer(const transfer&) = delete;
  transfer& operator=(const transfer&) = delete;

  CURL* easy = nullptr;  // the handle it runs on, once started
  std::string body;
  std::size_t cap;
  stall_watch stall;
  clock::time_point deadline;
  bool over_cap = false;
  bool overdue = false;
  const platform::stoppable_transfer* stop = nullptr;  // set while a reader waits for it
  clock::time_point last_activity = clock::now();  // when a byte last moved, or it got connected
  bool finished = false;                           // `response` holds how it ended
  page_response response;
  std::array<char, CURL_ERROR_SIZE> error_buffer{};

  void transfer_ended(CURL* easy, CURLcode code) override;
};

// Sets the callbacks that feed and watch a transfer on `easy`.
void watch_transfers(CURL* easy);

// Hands the request set up on `easy` to `multi`, feeding `into`, which must stay put until it has
// finished or been abandoned.
void start_transfer(CURLM* multi, CURL* easy, transfer& into);

// Hands the request set up on `easy` to `multi` for `owner`; false when libcurl would not take it.
bool start_owned_transfer(CURLM* multi, CURL* easy, transfer_owner& owner);

// Takes a transfer that has not finished off `multi`. Its stream ends, or on HTTP/1.1 its
// connection is closed.
void abandon_transfer(CURLM* multi, CURL* easy);

// Moves every transfer on `multi` on as far as it can without waiting; each one that ended is taken
// off and its owner told (a page transfer gets its `finished` and `response`).
void drive_transfers(CURLM* multi);

// Waits until a transfer on `multi` has something to do, `wake` (a descriptor; -1 for none) can be
// read, or `longest` has passed.
void wait_for_transfers(CURLM* multi, std::chrono::milliseconds longest, int wake = -1);

// A save alone, in libcurl's own blocking loop on a connection of its own: start returns once the
// transfer has ended and its owner has been told. Nothing is ever left running to abandon, and a
// wait between attempts is a plain wait. A few per cent faster on a large file than a multi handle
// driven from here (0.82 against 0.76 of curl -o's rate on loopback).
class blocking_transfers final : public transfer_runner {
 public:
  void start(CURL* easy, transfer_owner& owner) override;
  void abandon(CURL*) override {}
  void move_on(std::chrono::milliseconds longest) override;
  void allow_connections_per_host(long) override {}
};

}  // namespace folvanta
