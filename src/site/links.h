#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace folvanta {

// `origin` followed directly by `link` when the link begins with `prefix` (case-sensitive);
// otherwise the link unchanged.
std::string complete_link(std::string_view origin, std::string_view link, std::string_view prefix);

// `link` resolved against the page at `base`, as a browser resolves an href (the URL Standard, see
// site/web_address.h), when the result is an http or https address; nothing for any other scheme
// or for a link a browser refuses.
std::optional<std::string> resolve_web_link(std::string_view base, std::string_view link);

}  // namespace folvanta
