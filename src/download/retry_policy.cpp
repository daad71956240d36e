/*
 * Decides whether a failed request is sent again and how long to wait first. The passing_
 * functions sort statuses and libcurl codes into passing and lasting, and read_retry_after turns
 * the site's header into seconds. next_step weighs such a fault against the settings, falling back
 * on back_off when the site named no time. Nothing here sleeps or sends, and the jitter is passed
 * in, so next_step gives the same answer for the same input.
 */
#include "download/retry_policy.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <curl/curl.h>

#include "text/ascii.h"

namespace folvanta {

bool passing_status(long status) {
  switch (status) {
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
      return true;
    default:
      return false;
  }
}

bool passing_transfer_code(int code) {
  switch (static_cast<CURLcode>(code)) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_SSL_CONNECT_ERROR:  // a handshake cut short by a reset
      return true;
    default:
      return false;
  }
}

std::optional<std::chrono::seconds> read_retry_after(std::string_view value, std::time_t now) {
  value = trim_ascii_blanks(value);
  if (value.empty()) return std::nullopt;
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Checked before std::stol, which throws on overflow: nine digits fit even a 32-bit long.
    if (value.size() > 9) return std::chrono::seconds(999'999'999);  // longer than any cap
    return std::chrono::seconds(std::stol(std::string(value)));
  }
  const std::time_t when = curl_getdate(std::string(value).c_str(), nullptr);
  if (when == -1) return std::nullopt;
  return std::chrono::seconds(std::max<std::time_t>(0, when - now));
}

std::chrono::milliseconds back_off(int retry, double jitter) {
  constexpr double cap_ms = 60'000;
  // Retry 1 gives 1000 ms and retry 3 gives 4000; retry 7 would give 64000 and is held at 60000.
  // Limiting the exponent keeps the power small for any large count.
  const double nominal = std::min(cap_ms, 1000.0 * std::ldexp(1.0, std::min(retry, 30) - 1));
  const double jittered = nominal * (1.0 + std::clamp(jitter, -0.2, 0.2));
  // Capped again because jitter can lift 60000 to 72000.
  return std::chrono::milliseconds(static_cast<long long>(std::min(cap_ms, jittered)));
}

retry_step next_step(const retry_settings& settings, int retry, const attempt_fault& fault,
                     double jitter) {
  // `retry` counts from 1, so with 3 retries allowed the fourth ends here; an empty step means
  // give_up.
  if (!fault.passing || retry > settings.retries) return {};
  // The site's own wait replaces the back-off and gets no jitter. One exactly equal to wait_max is
  // still honoured.
  if (fault.retry_after) {
    if (*fault.retry_after > settings.wait_max) {
      return {.what = retry_step::action::too_long, .asked = *fault.retry_after};
    }
    return {.what = retry_step::action::wait, .wait = *fault.retry_after};
  }
  return {.what = retry_step::action::wait, .wait = back_off(retry, jitter)};
}

std::string wait_text(std::chrono::milliseconds wait) {
  // Rounded to the nearest tenth: 1249 ms gives 12 tenths, "1.2 s", and 1250 gives "1.3 s"; 4000
  // drops the zero, "4 s".
  const long long tenths = (wait.count() + 50) / 100;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) {
    // Appended in two steps: `"." + std::to_string(…)` trips a false -Wrestrict in mingw-w64's
    // GCC 12 at -O2.
    text += '.';
    text += std::to_string(tenths % 10);
  }
  return text + " s";
}

std::string retry_line(std::string_view what, std::string_view address,
                       std::chrono::milliseconds wait, int retry, int retries) {
  return std::string(what) + " from " + std::string(address) + ", trying again in " +
         wait_text(wait) + " (" + std::to_string(retry) + "/" + std::to_string(retries) + ")";
}

// Each thread seeds its own engine once, so calls need no lock. The range matches the clamp in
// back_off.
double random_jitter() {
  static thread_local std::mt19937 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(-0.2, 0.2)(engine);
}

}  // namespace folvanta
