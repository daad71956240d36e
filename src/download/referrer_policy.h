#pragma once

#include <string>
#include <string_view>

namespace folvanta {

// The Referer a browser sends for a request to `target` made from the page at `referrer`, under
// its default policy, strict-origin-when-cross-origin: the page's full address (without user,
// password or fragment) to the page's own origin, its origin alone ("https://host/") to any
// other, and nothing from https to http. Empty when nothing is sent.
std::string referer_for(std::string_view referrer, std::string_view target);

}  // namespace folvanta
