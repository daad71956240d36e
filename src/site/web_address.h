#pragma once
// Web addresses as browsers read them: the URL Standard's basic URL parser and its serialiser, for
// the two schemes a browser fetches pages with, http and https.

#include <optional>
#include <string>
#include <string_view>

namespace folvanta {

// `input` read as an absolute address, then serialised, exactly as a browser does: blanks and
// controls at either end trimmed, tabs and line breaks dropped, `\` read as `/`, dot segments
// removed, the host lower-cased and mapped to punycode (IDNA, UTS #46) or read as an IPv4 or IPv6
// address, a default port dropped, anything else an address may not carry percent-encoded.
// Nothing when a browser refuses the input, or when the result is not an http or https address.
std::optional<std::string> parse_web_address(std::string_view input);

// The same for `input` as a link on the page at `base`: relative references resolve against it. A
// base that is no http or https address is ignored, so only an absolute link can resolve then.
std::optional<std::string> parse_web_address(std::string_view input, std::string_view base);

// A web address with every character that RFC 3986 does not allow where it stands percent-encoded
// (upper-case hex), so that a program which splits or quotes addresses by that RFC receives it
// whole. Characters RFC 3986 allows, `'`, `&` and `$` among them, stay as they are; so do
// percent-encoded bytes. Applying it twice changes nothing.
std::string to_rfc3986(std::string_view address);

}  // namespace folvanta
