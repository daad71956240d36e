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

// Why a LINK gave nothing to save: a short name for scripts, the error line's words and the exit
// status it ends a command with.
struct link_failure {
  std::string kind;  // "http_status", "no_response", "no_download_page", "no_entry", …
  std::string message;
  exit_status status = exit_status::failure;
};

// The source, or why there is none; writes nothing.
outcome<download_source, link_failure> find_download_source(command_context& context,
                                                            const std::string& link);

// The source, or the status the command ends with after its error line.
outcome<download_source, exit_status> fetch_download_source(command_context& context,
                                                            const std::string& link);

}  // namespace folvanta
