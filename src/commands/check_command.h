#pragma once

#include <ostream>

#include "settings/run_settings.h"

namespace folvanta {

// `folvanta check`: fetches one page of each kind (or reads them from the folder `--pages` names),
// reads each with the layout, and writes one line per page and per key to `out`, then a summary.
// Gives the exit status: 0 all found, 4 a key missing, 3 a page failed or was blocked.
int run_check(const run_settings& settings, std::ostream& out, std::ostream& err);

}  // namespace folvanta
