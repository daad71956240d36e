#pragma once

#include <chrono>
#include <cstdint>

#include "site/site_settings.h"

namespace folvanta {

// How politely the run treats the site: retries, the longest Retry-After honoured, a rate limit
// for saves and a pause between the requests of a command (settings/pace_options.h reads them).
struct pace_settings {
  retry_settings retry{};
  std::uint64_t limit_rate = 0;                 // bytes per second for each save; 0: no limit
  std::chrono::milliseconds sleep_requests{0};  // before each request of a command but the first
  int jobs = 1;                                 // files a batch of get saves at once
};

}  // namespace folvanta
