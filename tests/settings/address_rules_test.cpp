#include "settings/address_rules.h"

#include <gtest/gtest.h>

namespace folvanta {
namespace {

struct rule_case {
  const char* text;
  std::string value;    // when usable
  std::string problem;  // when not
};

TEST(AddressRules, AnOriginIsHttpsAndAHostWithNothingAfterIt) {
  const rule_case cases[] = {
      {"https://mirror.example", "https://mirror.example", ""},
      {"https://mirror.example/", "https://mirror.example", ""},
      {"https://mirror.example:8443/", "https://mirror.example:8443", ""},
      {"HTTPS://MIRROR.Example", "https://mirror.example", ""},
      {"https://127.0.0.1:8443", "https://127.0.0.1:8443", ""},
      {"https://[::1]", "https://[::1]", ""},
      {"https://书.example", "https://xn--1jq.example", ""},
      {"https://Mirror.Example:443/", "https://mirror.example", ""},
      {"https://mirror.example:", "https://mirror.example", ""},
      {"http://mirror.example", "", "the origin must be https://host[:port]"},
      {"ftp://mirror.example", "", "the origin must be https://host[:port]"},
      {"mirror.example", "", "the origin must be https://host[:port]"},
      {"//mirror.example", "", "the origin must be https://host[:port]"},
      {" https://mirror.example", "", "the origin must be https://host[:port]"},
      {"", "", "the origin must be https://host[:port]"},
      {"https://mirror.example//", "", "must not have a path"},
      {"https://mirror.example/books/", "", "must not have a path"},
      {"https://mirror.example/index.php?x", "", "must not have a path"},
      {"https://mirror.example?", "", "must not have a query"},
      {"https://mirror.example/?page=2", "", "must not have a query"},
      {"https://mirror.example#top", "", "must not have a fragment"},
      {"https://mirror.example/#", "", "must not have a fragment"},
      {"https://reader@mirror.example", "", "must not have a user name"},
      {"https://reader:secret@mirror.example", "", "must not have a user name"},
      {"https://", "", "has no host"},
      {"https:///", "", "has no host"},
      {"https://:8443", "", "has no host"},
      {"https://mirror.example:0", "", "port 0 cannot be used"},
      {"https://mirror.example:65536", "",
       "port number was not a decimal number between 0 and 65535"},
      {"https://mirror.example:http", "",
       "port number was not a decimal number between 0 and 65535"},
      {"https://mirror example", "", "bad hostname"},
  };
  for (const rule_case& c : cases) {
    const checked_value checked = check_origin(c.text);
    EXPECT_EQ(checked.value, c.value) << c.text;
    EXPECT_EQ(checked.problem, c.problem) << c.text;
  }
}

TEST(AddressRules, AProxyIsOneOfFourSchemesAndAHost) {
  const std::string scheme_problem =
      "the proxy must begin with http://, https://, socks5:// or socks5h://";
  const rule_case cases[] = {
      {"http://proxy.example:3128", "http://proxy.example:3128", ""},
      {"https://proxy.example", "https://proxy.example", ""},
      {"socks5://127.0.0.1:1080", "socks5://127.0.0.1:1080", ""},
      {"socks5h://127.0.0.1:1080/", "socks5h://127.0.0.1:1080/", ""},
      {"SOCKS5H://Proxy.Example", "SOCKS5H://Proxy.Example", ""},
      {"http://reader:secret@proxy.example:3128", "http://reader:secret@proxy.example:3128", ""},
      {"socks4://proxy.example", "", scheme_problem},
      {"socks4a://proxy.example", "", scheme_problem},
      {"proxy.example:3128", "", scheme_problem},
      {"", "", scheme_problem},
      {"http://", "", "has no host"},
      {"socks5h://:1080", "", "has no host"},
      {"http://proxy.example/path", "", "must not have a path"},
      {"http://proxy.example?x", "", "must not have a query"},
      {"http://proxy.example:99999", "",
       "port number was not a decimal number between 0 and 65535"},
  };
  for (const rule_case& c : cases) {
    const checked_value checked = check_proxy(c.text);
    EXPECT_EQ(checked.value, c.value) << c.text;
    EXPECT_EQ(checked.problem, c.problem) << c.text;
  }
}

TEST(AddressRules, MessagesShowNoUserNameOrPassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://alice:s3cret@proxy:3128", "http://***@proxy:3128"},
      {"socks5h://alice@proxy", "socks5h://***@proxy"},
      {"http://a@b:c@d@proxy/", "http://***@proxy/"},  // the last '@' ends them
      {"http://alice:pa/ss@proxy", "http://***@proxy"},
      {"alice:s3cret@proxy:3128", "***@proxy:3128"},
      {"https://:@mirror.example", "https://***@mirror.example"},
      {"https://mirror.example", "https://mirror.example"},
      {"", ""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(without_credentials(text), shown) << text;
  EXPECT_EQ(without_credentials_in("not expected: http://a:b@p:1  --proxi user@host"),
            "not expected: http://***@p:1  --proxi user@host");
}

}  // namespace
}  // namespace folvanta
