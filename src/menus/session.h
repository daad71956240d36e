#pragma once

#include <string>

#include "console/console.h"
#include "site/document.h"
#include "site/site_client.h"

namespace folvanta {

// What every screen of one run shares.
struct session {
  console& io;
  site_client& site;
  document html;  // the home page; empty until load_page succeeds, then kept for the run
  // Where a picked download is saved; empty when the reader chose no folder.
  std::string download_dir{};
};

}  // namespace folvanta
