#pragma once
// The URL Standard's host parser, for the address parser (site/web_address.cpp).
#include <optional>
#include <string>
#include <string_view>

namespace folvanta {

// The host parser for a special URL: an IPv6 address in brackets, or a domain that is percent-
// decoded, mapped by IDNA and then read as an IPv4 address when it ends in a number. The host
// serialised, or nothing when a browser refuses it.
std::optional<std::string> parse_host(std::string_view input);

}  // namespace folvanta
