#pragma once

#include <string>
#include <string_view>

namespace folvanta {

// A setting's value once checked: the value to use, or why it cannot be used (then `value` is
// empty).
struct checked_value {
  std::string value;
  std::string problem;
  bool usable() const { return problem.empty(); }
};

// `https://host[:port]`: https only, a host, no user name, path, query or fragment. A trailing
// slash is dropped; scheme and host are given as a browser writes them (lower case, punycode),
// and the default port 443 is dropped.
checked_value check_origin(std::string_view text);

// `scheme://[user[:password]@]host[:port]` for libcurl, with the scheme one of http, https, socks5
// and socks5h; a trailing slash is allowed, any other path, a query or a fragment is not. The value
// is kept as given.
checked_value check_proxy(std::string_view text);

// `text` with the user name and password it may carry (everything before the last '@', after
// "scheme://" when there is one) shown as "***", for messages: "http://***@proxy:3128".
std::string without_credentials(std::string_view text);

// `message` with without_credentials applied to every blank-separated word in it that holds "://",
// for messages that quote what was typed, such as the command line parser's.
std::string without_credentials_in(std::string_view message);

}  // namespace folvanta
