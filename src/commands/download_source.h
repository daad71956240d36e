#pragma once

#include <optional>
#include <string>

#include "commands/command_context.h"
#include "commands/exit_status.h"
#include "model/site_model.h"

namespace folvanta {

// The download page a LINK leads to: the page itself when the link is a download page's, else the
// book's first download link.
struct download_source {
  download_page page;
  std::optional<book_detail> book;  // none when LINK was the download page's
};

// The source, or nothing after its error line, with the status in `status`.
std::optional<download_source> fetch_download_source(command_context& context,
                                                     const std::string& link, exit_status& status);

}  // namespace folvanta
