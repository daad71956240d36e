/*
 * Fetches from a local HTTPS server and compares three things: the text returned, the line written
 * to the console and the requests the server saw. A test first registers a response for a path,
 * then fetches it; text_of turns the outcome into text, or into nothing with a failure line in
 * out. Server, client and out last for one whole test, so what they record adds up over its
 * fetches, and loops that check out case by case clear it first.
 */
#include "site/site_client.h"
#include "site/form_encoding.h"

#include <sstream>

#include <gtest/gtest.h>

#include "gzip.h"
#include "support/fetch_outcome.h"
#include "support/https_fixture.h"

namespace folvanta {
namespace {

using testing::fixture_response;
using testing::https_fixture;
using testing::text_of;

using sample::gzip;

// A site client talking to the fixture server, with what it writes to the console kept.
class SiteClient : public ::testing::Test {
 protected:
  site_settings settings_for(const https_fixture& server) {
    site_settings settings;
    settings.origin = server.origin();
    settings.ca_certificates = server.ca_certificates();
    return settings;
  }
  // The path is appended to the origin as it is, so any encoding seen by the server was done by
  // the client or the caller.
  std::optional<std::string> fetch(const std::string& path) {
    return text_of(client.fetch_page(server.origin() + path), out);
  }

  // The order of these members matters: client is initialised from server, so server must come
  // first. Destruction runs in reverse, so the client is gone before the server it talks to.
  https_fixture server;
  std::istringstream in;
  std::ostringstream out;
  site_client client{settings_for(server)};
};

// In text, nullopt means that the fetch failed, while an empty string is a page that arrived with
// no content.
struct outcome_case {
  const char* name;
  fixture_response response;
  std::optional<std::string> text;
  std::string console_output;
};

TEST_F(SiteClient, Status200IsTheOnlySuccess) {
  // A body does not rescue another status: 206 with "part" still gives nothing. Text is read as
  // UTF-8 even when the header says gbk, and each ill-formed byte becomes one U+FFFD, so FF FE
  // gives two.
  const outcome_case cases[] = {
      {"page", {.body = "<p>书</p>"}, "<p>书</p>", ""},
      {"empty", {.body = ""}, "", ""},
      {"not found", {.status = 404, .body = "gone"}, std::nullopt, "请求出错,错误代码:404\n"},
      {"server error", {.status = 500}, std::nullopt, "请求出错,错误代码:500\n"},
      {"no content", {.status = 204}, std::nullopt, "请求出错,错误代码:204\n"},
      {"partial", {.status = 206, .body = "part"}, std::nullopt, "请求出错,错误代码:206\n"},
      {"redirect without location", {.status = 302}, std::nullopt, "请求出错,错误代码:302\n"},
      {"charset header", {.body = "中文", .content_type = "text/html; charset=gbk"}, "中文", ""},
      {"ill-formed bytes", {.body = "a\xFF\xFE"}, "a\uFFFD\uFFFD", ""},
      {"gzip",
       {.body = gzip("压缩的页面"), .headers = {{"Content-Encoding", "gzip"}}},
       "压缩的页面",
       ""},
  };
  for (const auto& c : cases) {
    out.str("");
    server.serve("/case", c.response);
    EXPECT_EQ(fetch("/case"), c.text) << c.name;
    EXPECT_EQ(out.str(), c.console_output) << c.name;
  }
}

TEST_F(SiteClient, SendsTheLowerCaseUserAgentAndNoCookies) {
  server.serve("/a", {.body = "a", .headers = {{"Set-Cookie", "session=1"}}});
  fetch("/a");
  // The second fetch is the one that could send back the cookie set by the first response.
  fetch("/a");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    // The name is compared exactly, so a header sent as "User-Agent" would not be found.
    const auto agent =
        std::find_if(request.headers.begin(), request.headers.end(),
                     [](const auto& header) { return header.first == "user-agent"; });
    // Has to be an ASSERT, because the next line reads through the iterator.
    ASSERT_NE(agent, request.headers.end());
    EXPECT_EQ(agent->second, default_user_agent);
    EXPECT_EQ(request.headers.count("Cookie"), 0u);
  }
}

TEST_F(SiteClient, ReusesOneConnectionForEveryFetch) {
  server.serve("/a", {.body = "a"});
  for (int i = 0; i < 7; ++i) EXPECT_EQ(fetch("/a"), "a");
  EXPECT_EQ(server.connections(), 1u);
}

TEST_F(SiteClient, FormEncodesTheQueryInOrder) {
  server.serve("/index.php", {.body = "results"});
  // Only the keyword's value is encoded; the "&" before page stays a separator, while the one
  // inside the value becomes %26. A blank turns into "+", and the client passes these lower-case
  // escapes on unchanged.
  fetch("/index.php?keyword=" + form_encode("斗 破&=x") + "&page=2");
  EXPECT_EQ(server.targets(),
            std::vector<std::string>{"/index.php?keyword=%e6%96%97+%e7%a0%b4%26%3dx&page=2"});
}

TEST_F(SiteClient, FollowsRedirectsOnlyToHttps) {
  server.serve("/old", {.status = 301, .headers = {{"Location", "/new"}}});
  server.serve("/new", {.body = "moved"});
  EXPECT_EQ(fetch("/old"), "moved");

  // The redirect is refused for its http scheme, and the failure is reported as a message, not as
  // status 302.
  server.serve("/plain", {.status = 302, .headers = {{"Location", "http://127.0.0.1:1/x"}}});
  EXPECT_EQ(fetch("/plain"), std::nullopt);
  // This redirect leads back to itself, so the fetch ends only if the client limits how many it
  // follows.
  server.serve("/loop", {.status = 302, .headers = {{"Location", "/loop"}}});
  EXPECT_EQ(fetch("/loop"), std::nullopt);
  const std::string written = out.str();
  // Two lines for three fetches: /plain and /loop failed, and /old wrote nothing.
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2);
  EXPECT_TRUE(written.starts_with("请求出错,错误信息:")) << written;
}

// A fetch that gets no HTTP response writes one line with the reason and fails.
TEST_F(SiteClient, FailsWithOneLineWhenNoResponseArrives) {
  https_fixture stranger;  // its certificate comes from a CA this client does not trust
  const std::string addresses[] = {
      "https://127.0.0.1:1/",   // closed port
      stranger.origin() + "/",  // untrusted certificate
      "/page/2",                // no scheme and host
      "file:///etc/passwd",     // not https
      "http://127.0.0.1:1/",
  };
  // Addresses that cannot be fetched at all and connections that fail must look alike to the
  // reader: a message, never a status code.
  for (const std::string& address : addresses) {
    out.str("");
    EXPECT_EQ(text_of(client.fetch_page(address), out), std::nullopt) << address;
    const std::string written = out.str();
    EXPECT_TRUE(written.starts_with("请求出错,错误信息:")) << written;
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
  }
  server.serve("/a", {.body = "a"});
  EXPECT_EQ(fetch("/a"), "a");  // the client still works after failures
}

TEST_F(SiteClient, StopsAtTheBodyCap) {
  site_settings small = settings_for(server);
  // The body is 2 MiB, twice this cap. The fixture's client already has its settings, so the test
  // builds its own.
  small.body_cap = 1024 * 1024;
  site_client capped(small);
  server.serve("/big", {.body = std::string(2 * 1024 * 1024, 'x'),
                        .content_type = "application/octet-stream"});
  EXPECT_EQ(text_of(capped.fetch_page(server.origin() + "/big"), out), std::nullopt);
  EXPECT_EQ(out.str(), "请求出错,错误信息:页面超过 1 MiB 上限\n");
}

TEST_F(SiteClient, EncodesBlanksAndNonAsciiInAnAddress) {
  // The response is registered under the decoded path, while targets() gives the path as sent: a
  // blank as %20 and each UTF-8 byte of the name in upper-case hex.
  server.serve("/post/a b/书.html", {.body = "ok"});
  EXPECT_EQ(fetch("/post/a b/书.html"), "ok");
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/post/a%20b/%E4%B9%A6.html"});
}

// Stray blanks and line breaks, backslashes and dot segments, as a browser reads them; an address
// a browser refuses is not fetched.
TEST_F(SiteClient, SendsTheAddressAsABrowserDoes) {
  server.serve("/post/1.html", {.body = "ok"});
  // The second address reads as /post/x/.././1.html once backslashes become slashes and %2e a dot;
  // ".." removes x and "." disappears, leaving /post/1.html. The fragment is not sent.
  for (const std::string& address : {" " + server.origin() + "/post/1.html\n",
                                     server.origin() + "\\post\\x\\..\\%2e\\1.html#top"}) {
    EXPECT_EQ(text_of(client.fetch_page(address), out), "ok") << address;
  }
  EXPECT_EQ(server.targets(), std::vector<std::string>(2, "/post/1.html"));
  // No part of an IPv4 address can exceed 255, so the address itself is refused. The two good
  // fetches wrote nothing, so out holds this one line.
  EXPECT_EQ(text_of(client.fetch_page("https://256.256.256.256/"), out), std::nullopt);
  EXPECT_EQ(out.str(), "请求出错,错误信息:不是有效的 http 或 https 网址\n");
}

}  // namespace
}  // namespace folvanta
