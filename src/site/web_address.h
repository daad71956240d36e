#pragma once
// Web addresses as browsers read them: the URL Standard's basic URL parser and its serialiser, for
// the two schemes a browser fetches pages with, http and https.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace folvanta {

// Longer input is refused before it is read, so that no page can make reading its links cost more
// than a fixed amount per link. Browsers cap addresses near this length in practice, and no
// download a site means to offer is longer.
inline constexpr std::size_t longest_web_address = 16 * 1024;

// A host name longer than DNS allows (RFC 1035: 253 bytes, a final dot aside) is refused before
// IDNA maps it, whose cost grows with the square of the name's length.
inline constexpr std::size_t longest_host_name = 253;

// `input` read as an absolute address, then serialised, exactly as a browser does: blanks and
// controls at either end trimmed, tabs and line breaks dropped, `\` read as `/`, dot segments
// removed, the host lower-cased and mapped to punycode (IDNA, UTS #46) or read as an IPv4 or IPv6
// address, a default port dropped, anything else an address may not carry percent-encoded.
// Nothing when a browser refuses the input, when the result is not an http or https address, or
// when the input is longer than longest_web_address or its host than longest_host_name.
std::optional<std::string> parse_web_address(std::string_view input);

// The same for `input` as a link on the page at `base`: relative references resolve against it. A
// base that is no http or https address (or is too long) is ignored, so only an absolute link can
// resolve then.
std::optional<std::string> parse_web_address(std::string_view input, std::string_view base);

// A web address with every character that RFC 3986 does not allow where it stands percent-encoded
// (upper-case hex), so that a program which splits or quotes addresses by that RFC receives it
// whole. Characters RFC 3986 allows, `'`, `&` and `$` among them, stay as they are; so do
// percent-encoded bytes. Applying it twice changes nothing.
std::string to_rfc3986(std::string_view address);

}  // namespace folvanta
