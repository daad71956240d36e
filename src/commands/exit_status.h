#pragma once

#include <string>

#include "download/save_result.h"
#include "site/fetch_result.h"

namespace folvanta {

// How a command ends, as its exit status: every command returns one, the check and the converter
// too.
enum class exit_status : int {
  success = 0,          // also for an empty list or a missing optional field
  failure = 1,          // any failure no other status names
  bad_usage = 2,        // a bad option, setting or layout
  unreachable = 3,      // no response, TLS, proxy, deadline, 403, 429, 5xx
  layout_mismatch = 4,  // the page loaded, but a required part of it found nothing
  not_found = 5,        // 404, or a category or download entry that does not exist
  resumable_part = 6,   // a download broke off and left a .part that a new run resumes
  interrupted = 130,    // Ctrl+C
};

// The status a failed fetch ends a command with.
exit_status status_of(const fetch_failure& failure);

// The status a failed save ends with: Ctrl+C, then a .part to resume, then what the server or the
// network did.
exit_status status_of(const save_failure& failure);

// The status of a run that met both, by the commands' precedence: 130, 6, 3, 5, then 1.
exit_status worse_status(exit_status a, exit_status b);

// The kind of a failure as JSON names it: "no_response", "http_status"…
std::string kind_name(failure_kind kind);
std::string kind_name(save_failure_kind kind);

// Why a fetch failed, in one line, naming the address asked for.
std::string describe(const fetch_failure& failure, const std::string& address);

}  // namespace folvanta
