/*
 * Turns site-relative links into full addresses by plain concatenation; no slash is added between
 * them.
 */
#include "site/links.h"

namespace folvanta {

std::string complete_link(std::string_view origin, std::string_view link, std::string_view prefix) {
  if (link.starts_with(prefix)) return std::string(origin).append(link);
  return std::string(link);
}

}  // namespace folvanta
