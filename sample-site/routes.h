#pragma once

#include <httplib.h>

#include "pages.h"

namespace folvanta::sample {

// Every address of the sample site. `at` must outlive the server.
void add_routes(httplib::Server& server, const site& at);

}  // namespace folvanta::sample
