#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "site/site_client.h"

namespace folvanta::testing {

// What a fetch gave, as tests compare it: the page's text, or nothing.
std::optional<std::string> text_of(const fetched<fetched_page>& page);
// The same, with the failure line written to `failure_lines` as a screen would write it.
std::optional<std::string> text_of(const fetched<fetched_page>& page, std::ostream& failure_lines);
// The line a screen writes for a fetch that failed, with its line end; empty for a page.
std::string failure_line_of(const fetched<fetched_page>& page);

}  // namespace folvanta::testing
