/*
 * Checks when a failed download is tried again and how long it waits first. Statuses and curl
 * codes are sorted into those that may pass and those that last, and a Retry-After value becomes
 * seconds. next_step weighs such facts against the settings and answers wait, give up or too long,
 * using the exponential back-off when the server named no wait. The clock and the jitter come in
 * as arguments, so results are exact and nothing sleeps.
 */
#include "download/retry_policy.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace folvanta {
namespace {

using namespace std::chrono_literals;

TEST(retry_policy, passes_only_the_statuses_and_transfer_failures_that_may_pass) {
  for (const long status : {408L, 429L, 500L, 502L, 503L, 504L})
    EXPECT_TRUE(passing_status(status));
  // 501 and 505 show that the statuses are picked one by one, not as the whole 5xx class.
  for (const long status : {200L, 301L, 400L, 403L, 404L, 416L, 501L, 505L}) {
    EXPECT_FALSE(passing_status(status)) << status;
  }
  for (const CURLcode code : {CURLE_COULDNT_CONNECT, CURLE_RECV_ERROR, CURLE_PARTIAL_FILE,
                              CURLE_OPERATION_TIMEDOUT, CURLE_GOT_NOTHING, CURLE_HTTP2_STREAM}) {
    EXPECT_TRUE(passing_transfer_code(code)) << code;
  }
  for (const CURLcode code : {CURLE_OK, CURLE_PEER_FAILED_VERIFICATION, CURLE_UNSUPPORTED_PROTOCOL,
                              CURLE_URL_MALFORMAT, CURLE_WRITE_ERROR, CURLE_ABORTED_BY_CALLBACK}) {
    EXPECT_FALSE(passing_transfer_code(code)) << code;
  }
}

TEST(retry_policy, reads_retry_after_in_seconds_or_as_an_http_date) {
  // A fixed now makes the date cases exact: 08:50:07 less 08:49:37 is 30 s.
  const std::time_t now = curl_getdate("Sun, 06 Nov 1994 08:49:37 GMT", nullptr);
  const struct {
    const char* value;
    std::optional<std::chrono::seconds> wait;
  } cases[] = {
      {"120", 120s},
      {" 0 ", 0s},
      {"Sun, 06 Nov 1994 08:50:07 GMT", 30s},
      {"Sunday, 06-Nov-94 08:49:47 GMT", 10s},  // RFC 850, still allowed
      {"Sun Nov  6 08:49:57 1994", 20s},        // asctime
      {"Sun, 06 Nov 1994 08:00:00 GMT", 0s},    // in the past: at once
      {"99999999999", 999'999'999s},            // longer than any cap, never overflowing
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"soon", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_retry_after(c.value, now), c.wait) << c.value;
}

TEST(retry_policy, backs_off_exponentially_with_jitter_up_to_a_minute) {
  const struct {
    int retry;
    double jitter;
    std::chrono::milliseconds wait;
  } cases[] = {
      {1, 0, 1000ms},     {2, 0, 2000ms},   {3, 0, 4000ms},   {4, 0.2, 9600ms},
      {3, -0.2, 3200ms},  {6, 0, 32000ms},  {7, 0, 60000ms},  {7, 0.2, 60000ms},
      {7, -0.2, 48000ms}, {40, 0, 60000ms}, {1, 0.9, 1200ms},  // jitter held to ±20 %
  };
  // The wait is 1 s doubled per further retry: 32 s at retry 6, while 64 s at retry 7 is cut to
  // 60. The cap comes before the jitter, since -0.2 at retry 7 gives 48 s and not 51.2, and holds
  // after it too, since +0.2 stays at 60.
  for (const auto& c : cases) {
    EXPECT_EQ(back_off(c.retry, c.jitter), c.wait) << c.retry << " " << c.jitter;
  }
}

TEST(retry_policy, decides_the_step_after_a_failure) {
  using action = retry_step::action;
  const retry_settings three{.retries = 3, .wait_max = 120s};
  const struct {
    retry_settings settings;
    // Counts from 1, so with three retries number 3 still waits and number 4 gives up.
    int retry;
    attempt_fault fault;
    action what;
    std::chrono::milliseconds wait;
  } cases[] = {
      {three, 1, {.passing = true, .status = 503}, action::wait, 1000ms},
      {three, 3, {.passing = true}, action::wait, 4000ms},
      {three, 4, {.passing = true}, action::give_up, 0ms},  // retries spent
      {three, 1, {.passing = false, .status = 404}, action::give_up, 0ms},
      {{.retries = 0}, 1, {.passing = true}, action::give_up, 0ms},  // retries off
      {three, 1, {.passing = true, .status = 429, .retry_after = 7s}, action::wait, 7000ms},
      {three, 2, {.passing = true, .status = 429, .retry_after = 120s}, action::wait, 120000ms},
      {three, 1, {.passing = true, .status = 429, .retry_after = 121s}, action::too_long, 0ms},
      {three, 1, {.passing = true, .status = 503, .retry_after = 0s}, action::wait, 0ms},
  };
  for (const auto& c : cases) {
    const retry_step step = next_step(c.settings, c.retry, c.fault, 0);
    EXPECT_EQ(step.what, c.what) << c.retry << " " << c.fault.status;
    EXPECT_EQ(step.wait, c.wait) << c.retry << " " << c.fault.status;
  }
  EXPECT_EQ(next_step(three, 1, {.passing = true, .retry_after = 300s}, 0).asked, 300s);
}

TEST(retry_policy, says_each_wait_in_one_line) {
  EXPECT_EQ(retry_line("HTTP 503", "https://h/b.txt", 4000ms, 2, 3),
            "HTTP 503 from https://h/b.txt, trying again in 4 s (2/3)");
  // Rounded to a tenth, with a closing .0 dropped.
  EXPECT_EQ(wait_text(1180ms), "1.2 s");
  EXPECT_EQ(wait_text(0ms), "0 s");
  EXPECT_EQ(wait_text(59960ms), "60 s");
}

}  // namespace
}  // namespace folvanta
