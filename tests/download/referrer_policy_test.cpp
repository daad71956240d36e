// The Referer a download sends: what a browser sends under its default policy,
// strict-origin-when-cross-origin.
#include "download/referrer_policy.h"

#include <gtest/gtest.h>

namespace folvanta {
namespace {

TEST(ReferrerPolicy, TheFullPageToItsOwnOriginItsOriginElsewhereAndNothingFromHttpsToHttp) {
  struct referer_case {
    const char* page;
    const char* target;
    // Empty stands for no Referer, as from https to http even on the same host.
    const char* sent;
  };
  const referer_case cases[] = {
      {"https://a.test/download/1.html", "https://a.test/f/x.txt",
       "https://a.test/download/1.html"},
      {"https://a.test/download/1.html?id=1#top", "https://a.test/f",
       "https://a.test/download/1.html?id=1"},
      {"https://u:p@a.test/d", "https://a.test/f", "https://a.test/d"},
      {"https://A.Test/d", "https://a.test/f", "https://A.Test/d"},
      {"https://a.test/d", "https://a.test:443/f", "https://a.test/d"},
      {"https://a.test/download/1.html?id=1", "https://b.test/f", "https://a.test/"},
      {"https://a.test:8443/d", "https://a.test/f", "https://a.test:8443/"},
      {"https://u:p@a.test/d#x", "https://b.test/f", "https://a.test/"},
      {"https://a.test/d", "http://a.test/f", ""},
      {"https://a.test/d", "http://b.test/f", ""},
      {"http://a.test/d", "http://a.test/f", "http://a.test/d"},
      {"http://a.test/d", "https://a.test/f", "http://a.test/"},
      {"", "https://a.test/f", ""},
      {"not an address", "https://a.test/f", ""},
  };
  for (const referer_case& c : cases) {
    EXPECT_EQ(referer_for(c.page, c.target), c.sent) << c.page << " -> " << c.target;
  }
}

}  // namespace
}  // namespace folvanta
