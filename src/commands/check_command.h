#pragma once

#include <ostream>

#include "commands/exit_status.h"
#include "settings/run_settings.h"

namespace folvanta {

// `folvanta check`: fetches one page of each kind (or reads them from the folder `--pages` names),
// reads each with the layout, and writes one line per page and per key to `out`, then a summary.
// Gives the exit status: success when all were found, layout_mismatch when a key is missing,
// unreachable when a page failed or was blocked.
exit_status run_check(const run_settings& settings, std::ostream& out, std::ostream& err);

}  // namespace folvanta
