#pragma once
// When a failed request is worth sending again, and after how long: the rule every save and every
// page a command fetches follows. Kept apart from any transfer so that it reads as a table.
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "site/site_settings.h"

namespace folvanta {

// What a failed attempt showed.
struct attempt_fault {
  bool passing = false;  // no connection, a reset, a stall or the deadline, or a passing status
  long status = 0;       // the HTTP status, when one came
  std::optional<std::chrono::seconds> retry_after{};  // what the site asked for, when it did
};

// Whether an HTTP status says the site may answer later: 408, 429, 500, 502, 503 and 504.
bool passing_status(long status);
// Whether a libcurl result code is a connection that failed, broke off or went quiet, rather than
// one that can never work (a certificate, a refused protocol, a bad address).
bool passing_transfer_code(int code);

// A Retry-After field: whole seconds, or an HTTP date counted from `now`; a date in the past is 0.
// Nothing for an empty or unreadable value.
std::optional<std::chrono::seconds> read_retry_after(std::string_view value, std::time_t now);

// The back-off before retry `retry` (1 for the first): 1, 2, 4 … seconds, times 1 + `jitter`
// (from -0.2 to 0.2), at most 60 seconds.
std::chrono::milliseconds back_off(int retry, double jitter);

// What follows a failed attempt.
struct retry_step {
  enum class action { give_up, wait, too_long } what = action::give_up;
  std::chrono::milliseconds wait{0};  // with `wait`
  std::chrono::seconds asked{0};      // with `too_long`: what the site asked for
};
// After attempt `retry` - 1 failed with `fault`: wait and try again, give up (the fault does not
// pass, or the retries are spent), or give up because the site asked for longer than allowed.
retry_step next_step(const retry_settings& settings, int retry, const attempt_fault& fault,
                     double jitter);

// A wait as a line shows it: "4 s", "1.2 s".
std::string wait_text(std::chrono::milliseconds wait);

// The line said before a wait: "HTTP 503 from ADDRESS, trying again in 4 s (2/3)", or with what
// broke in place of the status.
std::string retry_line(std::string_view what, std::string_view address,
                       std::chrono::milliseconds wait, int retry, int retries);

// A random jitter for back_off.
double random_jitter();

}  // namespace folvanta
