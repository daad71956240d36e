#pragma once

#include "console/console.h"
#include "site/document.h"
#include "site/site_client.h"

namespace folvanta {

// What every screen of one run shares.
struct session {
  console& io;
  site_client& site;
  document html;  // the home page; empty until load_page succeeds, then kept for the run
};

}  // namespace folvanta
