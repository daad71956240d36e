#pragma once

#include <chrono>

#include <curl/curl.h>

namespace folvanta {

// Tells a stalled transfer from a slow one. libcurl's own low-speed check averages over several
// seconds, so a stall after a burst of headers would go unnoticed for that much longer: a transfer
// has stalled once no byte has moved either way for the stall timeout since its request went out
// (before that, the connect timeout applies).
class stall_watch {
 public:
  using clock = std::chrono::steady_clock;

  explicit stall_watch(clock::duration timeout) : timeout_(timeout) {}

  // The connection is up (new or reused) and the request goes out now.
  void request_sent(clock::time_point now) {
    connected_ = true;
    last_progress_ = now;
  }
  // From libcurl's progress callback: whether the transfer has stalled by `now`, given the bytes
  // received and sent so far.
  bool check(curl_off_t received, curl_off_t sent, clock::time_point now) {
    if (!connected_) return false;
    if (received + sent != bytes_seen_) {
      bytes_seen_ = received + sent;
      last_progress_ = now;
      return false;
    }
    stalled_ = now - last_progress_ >= timeout_;
    return stalled_;
  }
  bool stalled() const { return stalled_; }
  // Whether the request has gone out: the transfer has a connection of its own or a stream on a
  // shared one.
  bool connected() const { return connected_; }

 private:
  clock::duration timeout_;
  clock::time_point last_progress_ = clock::now();
  curl_off_t bytes_seen_ = 0;
  bool connected_ = false;
  bool stalled_ = false;
};

}  // namespace folvanta
