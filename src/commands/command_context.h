#pragma once

#include <ostream>
#include <string>

#include "download/retry_wait.h"
#include "model/site_model.h"
#include "settings/run_settings.h"
#include "site/site_settings.h"
#include "site/transfer.h"

namespace folvanta {

// What a command for scripts works with: the site, the command line's request, and where its
// data (standard output) and its errors and progress (standard error) go. It never reads input.
struct command_context {
  site_model& site;
  const site_settings& reach;  // how a saved file reaches the site: as its pages do
  std::string download_dir;    // the chosen folder; empty for the user's download folder
  const command_request& request;
  std::ostream& out;
  std::ostream& err;
  bool err_is_terminal = false;
  bool epub = false;                   // a saved book also gets an EPUB beside it
  std::string library_file{};          // the library of saved books; empty when it is off
  pace_settings pace{};                // retries, the rate limit and the pause between requests
  request_spacing* spacing = nullptr;  // the pause between requests; none: no pause
  std::string epub_chinese{};          // the OpenCC configuration that EPUB is converted by
  bool epub_rar_7z = false;            // that EPUB is also made from a RAR or 7z archive
  // The multi handle the site's pages move on, which saves side by side join; none: a batch saves
  // one file at a time.
  transfer_runner* transfers = nullptr;
};

}  // namespace folvanta
