// While browsing, a key that finds nothing where it should is remembered, for the hint at the end.
#include <gtest/gtest.h>

#include "model/live_site.h"
#include "settings/layout_file.h"
#include "support/fixture_site.h"
#include "support/https_fixture.h"

namespace folvanta::testing {
namespace {

TEST(MissingKeys, AreRememberedOnceEachAndOnlyWhereTheyMustFindSomething) {
  https_fixture server;
  serve_fixture_site(server);
  server.serve_page("/post/2.html", "<h1>没有大小的书</h1>");  // no size, description or link
  server.serve_page("/index.php", "<p>没有结果</p>");          // a search may find nothing
  site_client client({.origin = server.origin(), .ca_certificates = server.ca_certificates()});
  live_site site(client, built_in_layout());

  ASSERT_TRUE(site.categories());
  ASSERT_TRUE(site.book("/post/1.html"));
  ASSERT_TRUE(site.search("无", 1));
  EXPECT_TRUE(site.missing_keys().empty());

  ASSERT_TRUE(site.book("/post/2.html"));
  ASSERT_TRUE(site.book("/post/2.html"));
  EXPECT_FALSE(site.book("/post/404.html"));  // a page that did not load says nothing
  EXPECT_EQ(site.missing_keys(), (std::vector<std::string>{"book.size", "book.download_links"}));
}

}  // namespace
}  // namespace folvanta::testing
