/*
 * Maps failed fetches and saves onto exit statuses, and supplies the words and names that go with
 * them. A save that failed on an HTTP status passes through the fetch mapping, so both kinds of
 * failure treat a server's answer alike. worse_status folds two statuses into one by a private
 * ranking, because the exit numbers themselves are not in order of severity.
 */
#include "commands/exit_status.h"

namespace folvanta {
namespace {

// The higher rank wins. It does not follow the numeric values: unreachable is 3 and not_found is
// 5, yet unreachable ranks above it. failure and bad_usage share rank 1, and success is below them
// all.
int rank(exit_status status) {
  switch (status) {
    case exit_status::interrupted:
      return 6;
    case exit_status::resumable_part:
      return 5;
    case exit_status::unreachable:
      return 4;
    case exit_status::not_found:
      return 3;
    case exit_status::layout_mismatch:
      return 2;
    case exit_status::success:
      return 0;
    case exit_status::failure:
    case exit_status::bad_usage:
      break;
  }
  return 1;
}

}  // namespace

exit_status status_of(const fetch_failure& failure) {
  switch (failure.kind) {
    case failure_kind::cancelled:
      return exit_status::interrupted;
    case failure_kind::no_response:
    case failure_kind::deadline:
      return exit_status::unreachable;
    case failure_kind::http_status:
      if (failure.status == 404) return exit_status::not_found;
      // These refusals count as unreachable along with the 5xx range: 503 ends with 3, while 410
      // falls through to a plain failure, 1.
      if (failure.status == 403 || failure.status == 429 || failure.status >= 500) {
        return exit_status::unreachable;
      }
      return exit_status::failure;
    case failure_kind::bad_address:
    case failure_kind::empty_page:
      return exit_status::failure;
  }
  return exit_status::failure;
}

exit_status status_of(const save_failure& failure) {
  if (failure.kind == save_failure_kind::cancelled) return exit_status::interrupted;
  // Tested before the kind, so a stalled download with a resumable part ends with 6 rather than 3.
  // Cancellation is tested earlier still and gives 130 even when a part remains.
  if (failure.resumable) return exit_status::resumable_part;
  switch (failure.kind) {
    case save_failure_kind::stalled:
    case save_failure_kind::no_response:
      return exit_status::unreachable;
    case save_failure_kind::http_status:
      return status_of(fetch_failure{failure_kind::http_status, failure.http_status, {}});
    case save_failure_kind::cancelled:
    case save_failure_kind::local_file:
    case save_failure_kind::refused_link:
      break;
  }
  return exit_status::failure;
}

std::string describe(const fetch_failure& failure, const std::string& address) {
  std::string line;
  switch (failure.kind) {
    case failure_kind::http_status:
      line = "HTTP status " + std::to_string(failure.status);
      if (!failure.reason.empty()) line += " (" + failure.reason + ")";
      break;
    case failure_kind::empty_page:
      line = "the page was empty";
      break;
    case failure_kind::cancelled:
      line = "cancelled (Ctrl+C)";
      break;
    case failure_kind::bad_address:
    case failure_kind::no_response:
    case failure_kind::deadline:
      line = failure.reason;
      break;
  }
  // A 404 with the reason "Not Found" reads "HTTP status 404 (Not Found): " and then the address;
  // an empty address drops the colon too.
  return address.empty() ? line : line + ": " + address;
}

exit_status worse_status(exit_status a, exit_status b) {
  // On a tie `a` stays, so a caller that passes its running status first keeps the earlier of two
  // equally ranked ones.
  return rank(b) > rank(a) ? b : a;
}

std::string kind_name(failure_kind kind) {
  switch (kind) {
    case failure_kind::bad_address:
      return "bad_address";
    case failure_kind::no_response:
      return "no_response";
    case failure_kind::http_status:
      return "http_status";
    case failure_kind::cancelled:
      return "cancelled";
    case failure_kind::deadline:
      return "deadline";
    case failure_kind::empty_page:
      return "empty_page";
  }
  return "failure";
}

std::string kind_name(save_failure_kind kind) {
  switch (kind) {
    case save_failure_kind::http_status:
      return "http_status";
    case save_failure_kind::no_response:
      return "no_response";
    case save_failure_kind::stalled:
      return "stalled";
    case save_failure_kind::cancelled:
      return "cancelled";
    case save_failure_kind::local_file:
      return "local_file";
    case save_failure_kind::refused_link:
      return "refused_link";
  }
  return "failure";
}

}  // namespace folvanta
