#include "commands/exit_status.h"

namespace folvanta {

exit_status status_of(const fetch_failure& failure) {
  switch (failure.kind) {
    case failure_kind::cancelled:
      return exit_status::interrupted;
    case failure_kind::no_response:
    case failure_kind::deadline:
      return exit_status::unreachable;
    case failure_kind::http_status:
      if (failure.status == 404) return exit_status::not_found;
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
  return address.empty() ? line : line + ": " + address;
}

}  // namespace folvanta
