#pragma once

#include <string>
#include <vector>

#include "commands/command_context.h"
#include "commands/exit_status.h"
#include "library/library_store.h"

namespace folvanta {

// Saves each of `links` as get saves one, up to `jobs` files at once, all moving on `transfers`,
// the run's one multi handle, with the pages: the next LINK's pages are fetched while the
// files of others come. The human lines come in the order of `links`, the JSON Lines as each LINK
// ends; on a terminal one progress line stands for the whole batch. Ctrl+C ends every save, each
// keeping its .part. The worst status of the LINKs.
exit_status get_side_by_side(command_context& context, library_store* library,
                             const std::vector<std::string>& links, int jobs,
                             transfer_runner& transfers);

}  // namespace folvanta
