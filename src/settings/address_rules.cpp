#include "settings/address_rules.h"

#include <algorithm>
#include <array>
#include <optional>

#include "site/curl_url.h"
#include "site/web_address.h"

namespace folvanta {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
  });
  return lower;
}

// An address split at its first "://" and at the end of its authority.
struct address_parts {
  std::string scheme;  // lower case; empty when there is no "://"
  std::string_view authority;
  std::string_view rest;  // from the first '/', '?' or '#' after the authority
};

address_parts split(std::string_view text) {
  const std::size_t separator = text.find("://");
  if (separator == text.npos) return {};
  address_parts parts{ascii_lower(text.substr(0, separator)), {}, {}};
  const std::string_view after = text.substr(separator + 3);
  const std::size_t end = std::min(after.find_first_of("/?#"), after.size());
  parts.authority = after.substr(0, end);
  parts.rest = after.substr(end);
  return parts;
}

// Why what follows the authority is more than the one slash an origin may end with; empty when it
// is not.
std::string rest_problem(std::string_view rest) {
  if (rest.empty() || rest == "/") return {};
  const std::size_t mark = rest.find_first_of("?#");
  const std::string_view path = rest.substr(0, mark);
  if (!path.empty() && path != "/") return "must not have a path";
  return rest[path.size()] == '?' ? "must not have a query" : "must not have a fragment";
}

struct host_and_port {
  std::string host;
  std::optional<std::string> port;
  std::string problem;
};

// libcurl's reading of `scheme://authority/`, so that what is accepted here is what it will use.
host_and_port read_authority(const std::string& scheme, std::string_view authority) {
  host_and_port read;
  curl_url_handle url(curl_url());
  if (!url) {
    read.problem = "out of memory";
    return read;
  }
  const std::string address = scheme + "://" + std::string(authority) + "/";
  const CURLUcode rc =
      curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    read.problem = rc == CURLUE_NO_HOST ? "has no host" : ascii_lower(curl_url_strerror(rc));
    return read;
  }
  read.host = url_part(url.get(), CURLUPART_HOST).value_or("");
  read.port = url_part(url.get(), CURLUPART_PORT);
  if (read.host.empty()) read.problem = "has no host";
  if (read.port == "0") read.problem = "port 0 cannot be used";
  return read;
}

}  // namespace

checked_value check_origin(std::string_view text) {
  const address_parts parts = split(text);
  if (parts.scheme != "https") return {{}, "the origin must be https://host[:port]"};
  if (parts.authority.find('@') != std::string_view::npos) {
    return {{}, "must not have a user name"};
  }
  if (std::string problem = rest_problem(parts.rest); !problem.empty()) return {{}, problem};
  const host_and_port read = read_authority(parts.scheme, parts.authority);
  if (!read.problem.empty()) return {{}, read.problem};
  // Written as every address the program builds from it will be (host in lower case and
  // punycode, no default port), so that an address can be told to be on the site by its start.
  std::optional<std::string> origin = parse_web_address(text);
  if (!origin || !origin->ends_with('/')) return {{}, "bad hostname"};
  origin->pop_back();
  return {*origin, {}};
}

checked_value check_proxy(std::string_view text) {
  static constexpr std::array<std::string_view, 4> schemes = {"http", "https", "socks5", "socks5h"};
  const address_parts parts = split(text);
  if (std::find(schemes.begin(), schemes.end(), parts.scheme) == schemes.end()) {
    return {{}, "the proxy must begin with http://, https://, socks5:// or socks5h://"};
  }
  if (std::string problem = rest_problem(parts.rest); !problem.empty()) return {{}, problem};
  const host_and_port read = read_authority(parts.scheme, parts.authority);
  if (!read.problem.empty()) return {{}, read.problem};
  return {std::string(text), {}};
}

std::string without_credentials(std::string_view text) {
  const std::size_t at = text.rfind('@');
  if (at == text.npos) return std::string(text);
  // The last '@' ends them, as a password may hold '@', ':' or '/' when it was not encoded.
  const std::size_t separator = text.find("://");
  const std::size_t start = separator != text.npos && separator < at ? separator + 3 : 0;
  return std::string(text.substr(0, start)) + "***" + std::string(text.substr(at));
}

std::string without_credentials_in(std::string_view message) {
  std::string shown;
  while (!message.empty()) {
    const std::size_t end = std::min(message.find(' '), message.size());
    const std::string_view word = message.substr(0, end);
    shown += word.find("://") != word.npos ? without_credentials(word) : std::string(word);
    if (end == message.size()) break;
    shown += ' ';
    message.remove_prefix(end + 1);
  }
  return shown;
}

}  // namespace folvanta
