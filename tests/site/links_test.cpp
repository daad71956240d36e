/*
 * Checks how a link from a page becomes an address, with no server involved. Each test walks a
 * table of links and expected results, so a new case is one more row. The first completes a link
 * by comparing its opening characters and hands back unchanged what does not match. The second
 * resolves a link against its page's address and gives nothing for a scheme other than http or
 * https.
 */
#include "site/links.h"
#include "site/web_address.h"

#include <gtest/gtest.h>

namespace folvanta {
namespace {

constexpr const char* origin = "https://example.test";

TEST(CompleteLink, PrefixesOnlyLinksThatBeginWithThePrefix) {
  // The match is by characters, not path segments, and heeds case: "/posts/1" is completed,
  // "/Post/1" is not.
  const std::pair<const char*, const char*> cases[] = {
      {"/post/123.html", "https://example.test/post/123.html"},
      {"/posts/1", "https://example.test/posts/1"},
      {"/post", "https://example.test/post"},
      {"/Post/1", "/Post/1"},
      {"post/1", "post/1"},
      {"https://other.test/post/1", "https://other.test/post/1"},
      {"", ""},
  };
  for (const auto& [link, expected] : cases)
    EXPECT_EQ(complete_link(origin, link, "/post"), expected);
}

TEST(ResolveWebLink, ResolvesLikeABrowserAndAcceptsOnlyWebAddresses) {
  const std::string base = "https://example.test/download/7.html?x=1";
  using namespace std::string_view_literals;
  // The links are string_views because a const char* would end at the NUL; the sv literal keeps
  // the bytes after it.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"/files/a.txt", "https://example.test/files/a.txt"},
      {"b.txt", "https://example.test/download/b.txt"},
      {"../c.txt", "https://example.test/c.txt"},
      {"//mirror.test/d.txt", "https://mirror.test/d.txt"},
      {"?page=2", "https://example.test/download/7.html?page=2"},
      {"#top", "https://example.test/download/7.html?x=1#top"},
      {"#a b", "https://example.test/download/7.html?x=1#a%20b"},
      {"#a\nb", "https://example.test/download/7.html?x=1#ab"},         // line breaks are dropped
      {"#\x1b[2J", "https://example.test/download/7.html?x=1#%1B[2J"},  // controls are encoded
      // a NUL must not cut the link short
      {"/files/a.txt\0javascript:x"sv, "https://example.test/files/a.txt%00javascript:x"},
      {"http://mirror.test/e.txt", "http://mirror.test/e.txt"},
      {"HTTPS://mirror.test/f.txt", "https://mirror.test/f.txt"},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"ftp://mirror.test/g.txt", std::nullopt},
      {"C:\\Windows\\system32\\calc.exe", std::nullopt},
      {"custom-app://launch", std::nullopt},
      {"mailto:a@example.test", std::nullopt},
  };
  for (const auto& [link, expected] : cases)
    EXPECT_EQ(parse_web_address(link, base), expected) << link;
}

}  // namespace
}  // namespace folvanta
