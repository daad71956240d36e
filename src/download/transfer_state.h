#pragma once
// What one save holds while it runs, made afresh for each attempt and each response, so that
// nothing is reset by hand between them.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "download/progress.h"
#include "download/response_headers.h"
#include "download/save_result.h"
#include "platform/output_file.h"
#include "site/stall_watch.h"

namespace folvanta {

// What one attempt (a request and the redirects that follow it) holds: made afresh for each.
struct attempt_state {
  std::uint64_t offset = 0;  // the resumed .part's size when the request went out
  bool start_over = false;   // the .part cannot be resumed: a fresh request follows
  std::string name{};        // the file's name in the folder
  bool has_part = false;     // its .part exists
  platform::output_file part{};
  bool resumable = false;  // the .part's record lets the next attempt resume it
  bool resumed = false;    // this attempt continues an earlier one's .part
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> total{};
  std::optional<progress_tracker> tracker{};
};

// What one response holds: made afresh for each request.
struct response_state {
  explicit response_state(std::chrono::steady_clock::duration stall_timeout)
      : stall(stall_timeout) {}
  response_headers headers;
  std::string redirect;                 // where the response sends us
  bool began = false;                   // its body has begun
  bool skip_body = false;               // a redirect's body, or the .part is whole already
  std::optional<save_failure> failure;  // why our own side stopped the transfer
  stall_watch stall;
};

}  // namespace folvanta
