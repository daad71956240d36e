#include "site/links.h"

#include "site/web_address.h"

namespace folvanta {

std::string complete_link(std::string_view origin, std::string_view link, std::string_view prefix) {
  if (link.starts_with(prefix)) return std::string(origin).append(link);
  return std::string(link);
}

std::optional<std::string> resolve_web_link(std::string_view base, std::string_view link) {
  return parse_web_address(link, base);
}

}  // namespace folvanta
