#pragma once

#include <optional>
#include <string>

#include "commands/command_context.h"
#include "commands/exit_status.h"
#include "model/site_model.h"
#include "text/outcome.h"

namespace folvanta {

// The download page a LINK leads to: the page itself when the link is a download page's, else the
// book's first download link.
struct download_source {
  download_page page;
  std::optional<book_detail> book;  // none when LINK was the download page's
};

// The source, or the status the command ends with after its error line.
outcome<download_source, exit_status> fetch_download_source(command_context& context,
                                                            const std::string& link);

}  // namespace folvanta
