#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "download/retry_policy.h"
#include "model/site_model.h"
#include "site/site_settings.h"

namespace folvanta {

// What every screen of one run shares.
struct session {
  console& io;
  site_model& site;
  const site_settings& reach;  // how a saved file reaches the site: as its pages do
  // Where a picked download is saved; empty when the reader chose no folder.
  std::string download_dir{};
  std::vector<category> categories{};  // the home page's; empty until load_page succeeds
  bool epub = false;                   // a saved book also gets an EPUB beside it
  std::string epub_chinese{};          // the OpenCC configuration that EPUB is converted by
  bool epub_rar_7z = false;            // that EPUB is also made from a RAR or 7z archive
  std::string library_file{};          // the library that records each save; empty when off
  retry_settings retry{};              // how a save is tried again (the pages are not)
  std::uint64_t limit_rate = 0;        // bytes per second at most for a save; 0 for no limit
};

}  // namespace folvanta
