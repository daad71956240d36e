// A page fetched ahead whose host name never resolves is dropped without waiting for the lookup:
// the next page is fetched while libcurl's resolver thread is still stuck. Runs with
// support/stalling_resolver preloaded (the test's own CTest entry sets LD_PRELOAD).
#include <dlfcn.h>

#include <chrono>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "site/site_client.h"
#include "support/fetch_outcome.h"
#include "support/https_fixture.h"

namespace folvanta {
namespace {

using namespace std::chrono_literals;

// The preloaded resolver's controls; nothing when it is not preloaded.
struct stalling_resolver {
  int (*stalled_lookups)() = nullptr;
  void (*release)() = nullptr;
};

stalling_resolver find_stalling_resolver() {
  return {reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "folvanta_stalled_lookups")),
          reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "folvanta_release_stalled_lookups"))};
}

TEST(ResolverStall, DroppingAPageFetchedAheadNeverWaitsForItsNameLookup) {
  const stalling_resolver resolver = find_stalling_resolver();
  if (!resolver.stalled_lookups || !resolver.release) {
    GTEST_SKIP() << "run through ctest, which preloads the stalling resolver";
  }
  testing::https_fixture server;
  server.serve_page("/a", "page a");
  site_settings settings;
  settings.origin = "https://site.stall.test:" + std::to_string(server.port());
  settings.ca_certificates = server.ca_certificates();
  site_client site(settings);

  site.fetch_ahead(settings.origin + "/post/1.html");
  for (int waited = 0; resolver.stalled_lookups() == 0 && waited < 500; ++waited) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(resolver.stalled_lookups(), 1);
  // The page ahead moves nothing, so it is dropped and this one fetched, while the lookup is
  // still stuck: nothing waited for it.
  EXPECT_EQ(testing::text_of(site.fetch_page(server.origin() + "/a")), "page a");
  EXPECT_EQ(resolver.stalled_lookups(), 1);
  resolver.release();
}

}  // namespace
}  // namespace folvanta
