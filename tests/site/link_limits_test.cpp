// Links past the longest read are refused before they are parsed, on every road a link takes:
// fetching ahead, fetching, resolving against the page.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "site/links.h"
#include "site/site_client.h"
#include "site/web_address.h"
#include "support/fetch_outcome.h"
#include "support/https_fixture.h"

namespace folvanta {
namespace {

TEST(LinkLimits, AnOverlongLinkOnTheSiteIsNeitherFetchedAheadNorFetched) {
  testing::https_fixture server;
  server.serve_page("/a", "page a");
  site_settings settings;
  settings.origin = server.origin();
  settings.ca_certificates = server.ca_certificates();
  site_client site(settings);

  const std::string start = server.origin() + "/";
  const std::string overlong = start + std::string(longest_web_address + 1 - start.size(), 'a');
  site.fetch_ahead(overlong);
  EXPECT_EQ(testing::text_of(site.fetch_page(start + "a")), "page a");
  EXPECT_EQ(testing::text_of(site.fetch_page(overlong)), std::nullopt);
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/a"});
  std::string path(longest_web_address + 1, 'a');
  path.front() = '/';
  EXPECT_EQ(parse_web_address(path, start + "a"), std::nullopt);
}

}  // namespace
}  // namespace folvanta
