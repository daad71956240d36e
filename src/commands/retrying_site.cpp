/*
 * Puts pauses and retries around the page reads of a live site. Each page method gives
 * with_retries an address, used for the line about a retry, and a lambda that does the actual
 * fetch. with_retries pauses once, then fetches until there is a result or wait_before_retry says
 * to stop. That function turns the failure into a fault, lets next_step choose, and either waits
 * or sets the failure to end with.
 */
#include "commands/retrying_site.h"

#include <ctime>

#include "commands/output.h"
#include "download/retry_policy.h"

namespace folvanta {
namespace {

// Stands for an interruption both in the pause before a request and in the wait before a retry, so
// callers see the same kind of failure.
fetch_failure cancelled() {
  return {failure_kind::cancelled, 0, "已取消 (Ctrl+C)"};
}

// Tells the retry policy whether a failure may pass. The kinds are listed without a default, so a
// compiler can warn when a new one is not handled here.
attempt_fault fault_of(const fetch_failure& failure) {
  switch (failure.kind) {
    case failure_kind::deadline:
      return {.passing = true};
    case failure_kind::no_response:
      return {.passing = passing_transfer_code(failure.code)};
    case failure_kind::http_status:
      // The current time is needed because Retry-After may hold a date instead of a number of
      // seconds.
      return {.passing = passing_status(failure.status),
              .status = failure.status,
              .retry_after = read_retry_after(failure.retry_after, std::time(nullptr))};
    case failure_kind::bad_address:
    case failure_kind::cancelled:
    case failure_kind::empty_page:
      break;
  }
  return {};
}

}  // namespace

// False when the fetch ends with `ended`: the failure does not pass, the retries are spent, the
// site asked for too long a wait, or Ctrl+C came.
bool retrying_site::wait_before_retry(const fetch_failure& failure, const std::string& address,
                                      int retry, fetch_failure& ended) {
  // Set before any decision, so giving up returns the failure unchanged; the other two endings
  // overwrite part or all of it.
  ended = failure;
  const retry_step step = next_step(retry_, retry, fault_of(failure), random_jitter());
  if (step.what == retry_step::action::give_up) return false;
  if (step.what == retry_step::action::too_long) {
    // Only the reason changes; kind and status stay those of the response. If the site asks for
    // 120 s and the limit is 60, it reads "the site asked to wait 120 s, more than
    // --retry-wait-max 60 s".
    ended.reason = "the site asked to wait " + std::to_string(step.asked.count()) +
                   " s, more than --retry-wait-max " + std::to_string(retry_.wait_max.count()) +
                   " s";
    return false;
  }
  // A deadline also takes the second form, as it has no HTTP status to show.
  const std::string what = failure.kind == failure_kind::http_status
                               ? "HTTP " + std::to_string(failure.status)
                               : "no response (" + failure.reason + ")";
  // Flushed before the wait starts, so that the user can see why nothing is happening.
  err_ << "folvanta: " << printable(retry_line(what, address, step.wait, retry, retry_.retries))
       << '\n'
       << std::flush;
  if (wait_unless_stopped(step.wait)) return true;
  ended = cancelled();
  return false;
}

template <class T, class Fetch>
fetched<T> retrying_site::with_retries(const std::string& address, Fetch fetch) {
  // The spacing applies to the first attempt alone; later ones have already waited for their
  // retry.
  if (!spacing_.before_request()) return cancelled();
  // Counts retries, not attempts: the first failure is judged as retry 1.
  for (int retry = 1;; ++retry) {
    fetched<T> result = fetch();
    fetch_failure ended;
    // A success skips wait_before_retry, leaving `ended` unused; after a failure `ended` is filled
    // whenever the call returns false.
    if (result || !wait_before_retry(result.failure(), address, retry, ended)) {
      return result ? std::move(result) : fetched<T>(std::move(ended));
    }
  }
}

// The lambdas here and below capture by reference, which holds because with_retries calls them
// only before it returns.
fetched<std::vector<category>> retrying_site::categories() {
  return with_retries<std::vector<category>>(site_.addresses().home(),
                                             [&] { return site_.categories(); });
}

fetched<listing_page> retrying_site::category_listing(const std::string& more_link,
                                                      std::int64_t page) {
  return with_retries<listing_page>(site_.addresses().listing(more_link, page),
                                    [&] { return site_.category_listing(more_link, page); });
}

fetched<listing_page> retrying_site::search(const std::string& keyword, std::int64_t page) {
  return with_retries<listing_page>(site_.addresses().search(keyword, page),
                                    [&] { return site_.search(keyword, page); });
}

fetched<std::vector<listed_book>> retrying_site::latest() {
  return with_retries<std::vector<listed_book>>(site_.addresses().latest(),
                                                [&] { return site_.latest(); });
}

fetched<book_detail> retrying_site::book(const std::string& link) {
  return with_retries<book_detail>(site_.addresses().book(link), [&] { return site_.book(link); });
}

fetched<download_page> retrying_site::downloads(const std::string& link) {
  return with_retries<download_page>(site_.addresses().download_page(link),
                                     [&] { return site_.downloads(link); });
}

// A failure goes back as it came, with no line on err_.
fetched<std::string> retrying_site::image(const std::string& address, std::size_t size_limit) {
  if (!spacing_.before_request()) return cancelled();
  return site_.image(address, size_limit);
}

}  // namespace folvanta
