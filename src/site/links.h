#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace folvanta {

// `origin` followed directly by `link` when the link begins with `prefix` (case-sensitive);
// otherwise the link unchanged.
std::string complete_link(std::string_view origin, std::string_view link, std::string_view prefix);

}  // namespace folvanta
