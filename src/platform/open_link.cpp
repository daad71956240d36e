/*
 * Accepts an address by its http or https prefix alone, ignoring case.
 */
#include "platform/open_link.h"

#include <algorithm>
#include <cctype>

namespace folvanta {

bool is_web_address(std::string_view address) {
  const auto begins_with = [&](std::string_view scheme) {
    return address.size() > scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), address.begin(), [](char a, char b) {
             return a == std::tolower(static_cast<unsigned char>(b));
           });
  };
  return begins_with("http://") || begins_with("https://");
}

}  // namespace folvanta
