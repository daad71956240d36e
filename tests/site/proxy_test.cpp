// A proxy given in the settings carries every request, through HTTP's CONNECT and through SOCKS5
// with the host name resolved by the proxy.
#include <sstream>

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "settings/run_settings.h"
#include "site/site_client.h"
#include "support/fetch_outcome.h"
#include "support/https_fixture.h"
#include "support/tunnel_proxy.h"

namespace folvanta {
namespace {

using testing::https_fixture;
using testing::proxy_protocol;
using testing::text_of;
using testing::tunnel_proxy;

// A name that resolves nowhere (RFC 6761), so only a proxy that resolves it itself gets there.
constexpr char unresolvable_host[] = "folvanta.test";

TEST(Proxy, HttpAndSocks5hProxiesCarryTheFetches) {
  https_fixture server({std::string("DNS:") + unresolvable_host});
  server.serve_page("/", "<p>首页</p>");
  server.serve_page("/map.html", "<p>最新</p>");
  const std::string tunnel = unresolvable_host + (":" + std::to_string(server.port()));
  const std::string origin = "https://" + tunnel;

  struct proxy_case {
    proxy_protocol protocol;
    const char* scheme;
    bool reaches_the_site;
  };
  const proxy_case cases[] = {
      {proxy_protocol::http_connect, "http", true},
      {proxy_protocol::socks5, "socks5h", true},
      {proxy_protocol::socks5, "socks5", false},  // resolved here first: there is no such host
  };
  for (const proxy_case& c : cases) {
    tunnel_proxy proxy(c.protocol);
    const std::string proxy_address = proxy.address(c.scheme);
    const std::string ca_file = server.ca_file();
    const char* arguments[] = {"folvanta",      "--site",  origin.c_str(),       "--ca-file",
                               ca_file.c_str(), "--proxy", proxy_address.c_str()};
    const auto parsed = parse_run_settings(
        arguments, [](const std::string&) { return std::nullopt; }, read_text_file,
        {"https://built.example", "", "1.0"}, command_syntaxes());
    ASSERT_TRUE(std::holds_alternative<run_settings>(parsed)) << std::get<early_exit>(parsed).text;

    std::istringstream in;
    std::ostringstream out;
    site_client client(std::get<run_settings>(parsed).site);
    const auto home = text_of(client.fetch_page(origin + "/"), out);
    if (!c.reaches_the_site) {
      EXPECT_EQ(home, std::nullopt) << c.scheme;
      EXPECT_TRUE(out.str().starts_with("请求出错,错误信息:")) << out.str();
      EXPECT_TRUE(proxy.tunnels().empty()) << c.scheme;
      continue;
    }
    EXPECT_EQ(home, "<p>首页</p>") << c.scheme << ": " << out.str();
    EXPECT_EQ(text_of(client.fetch_page(origin + "/map.html"), out), "<p>最新</p>") << c.scheme;
    // One tunnel, to the name as given, carried both fetches.
    EXPECT_EQ(proxy.tunnels(), std::vector<std::string>{tunnel}) << c.scheme;
    EXPECT_EQ(out.str(), "");
  }
  EXPECT_EQ(server.targets(), (std::vector<std::string>{"/", "/map.html", "/", "/map.html"}));
}

}  // namespace
}  // namespace folvanta
