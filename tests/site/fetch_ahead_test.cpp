// Pages fetched ahead of need: taken once by the next fetch of the same page, silent until then,
// and never in the way of another page.
#include <chrono>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "menus/screens.h"
#include "model/live_site.h"
#include "settings/layout_file.h"
#include "site/site_client.h"
#include "support/fault_server.h"
#include "support/fetch_outcome.h"
#include "support/https_fixture.h"

namespace folvanta {
namespace {

using namespace std::chrono_literals;
using testing::fault;
using testing::fault_server;
using testing::https_fixture;
using testing::text_of;

class FetchAhead : public ::testing::Test {
 protected:
  FetchAhead() {
    server.serve_page("/a", "page a");
    server.serve_page("/b", "page b");
  }
  site_settings settings_for(const std::string& origin) {
    site_settings settings;
    settings.origin = origin;
    settings.ca_certificates = server.ca_certificates();
    settings.connect_timeout = 2s;
    settings.stall_timeout = 1s;
    return settings;
  }

  https_fixture server;
  std::istringstream in;
  std::ostringstream out;
  console io{in, out, false};
};

TEST_F(FetchAhead, TheNextFetchOfThePageTakesItOnceOnTheSameConnection) {
  site_client site(settings_for(server.origin()));
  site.fetch_ahead(server.origin() + "/a");
  EXPECT_EQ(text_of(site.fetch_page(server.origin() + "/b"), out),
            "page b");  // waits for /a to arrive
  EXPECT_EQ(text_of(site.fetch_page(server.origin() + "/a"), out),
            "page a");  // taken, not fetched again
  EXPECT_EQ(text_of(site.fetch_page(server.origin() + "/a"), out),
            "page a");  // a second opening fetches anew
  EXPECT_EQ(server.targets(), (std::vector<std::string>{"/a", "/b", "/a"}));
  EXPECT_EQ(server.connections(), 1u);
  EXPECT_EQ(out.str(), "");
}

TEST_F(FetchAhead, AFailureIsWrittenOnlyWhenThePageIsAskedFor) {
  server.serve("/gone", {.status = 404});
  site_client site(settings_for(server.origin()));
  site.fetch_ahead(server.origin() + "/gone");
  EXPECT_EQ(text_of(site.fetch_page(server.origin() + "/a"), out), "page a");
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(text_of(site.fetch_page(server.origin() + "/gone"), out), std::nullopt);
  EXPECT_EQ(out.str(), "请求出错,错误代码:404\n");
  EXPECT_EQ(server.targets(), (std::vector<std::string>{"/gone", "/a"}));
}

TEST_F(FetchAhead, OnlyPagesOfTheSiteAndOnlyWhenOn) {
  {
    site_client site(settings_for(server.origin()));
    site.fetch_ahead("https://localhost:" + std::to_string(server.port()) + "/a");  // other origin
    site.fetch_ahead("/a");                                                         // no address
  }
  site_settings off = settings_for(server.origin());
  off.prefetch = false;
  {
    site_client site(off);
    site.fetch_ahead(server.origin() + "/a");
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(out.str(), "");
}

// Every fault, met first by the page fetched ahead: the reader sees exactly the one failure line a
// fetch on demand writes, and the client goes on working.
TEST_F(FetchAhead, AFaultyHomePageFetchedAheadFailsAsOnDemand) {
  for (const fault kind : {fault::idle, fault::stall, fault::reset, fault::endless}) {
    fault_server faulty(kind, server.authority());
    out.str("");
    site_client site(settings_for(faulty.origin()));
    live_site model(site, built_in_layout());
    session s{io, model, site.settings()};
    const auto start = std::chrono::steady_clock::now();
    fetch_home_ahead(s);
    load_page(s);
    const std::string written = out.str();
    EXPECT_TRUE(written.starts_with("开始读取...\n请求出错,错误信息:")) << written;
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << written;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << static_cast<int>(kind);
    EXPECT_EQ(text_of(site.fetch_page(server.origin() + "/a"), out), "page a");
  }
}

TEST_F(FetchAhead, AStalledPageFetchedAheadDoesNotHoldUpAnother) {
  fault_server faulty(fault::idle, server.authority());
  site_settings settings = settings_for(faulty.origin());
  settings.connect_timeout = 60s;
  settings.stall_timeout = 60s;
  site_client site(settings);
  site.fetch_ahead(faulty.origin() + "/");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(text_of(site.fetch_page(server.origin() + "/a"), out), "page a");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(out.str(), "");
}

// On HTTP/1.1 the wanted page waits for the one connection: a page fetched ahead that drips a
// byte now and then never stalls, yet holds it up for at most a second; quitting drops it at once.
TEST_F(FetchAhead, OnHttp11ATricklingPageAheadHoldsUpAWantedPageForASecondAtMost) {
  server.serve("/trickle", {.body = std::string(40, 'x'), .drip = 300ms});  // 12 s in all
  site_settings settings = settings_for(server.origin());
  settings.stall_timeout = 60s;
  {
    site_client site(settings);
    site.fetch_ahead(server.origin() + "/trickle");
    site.continue_fetching_ahead(500ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(text_of(site.fetch_page(server.origin() + "/a"), out), "page a");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  }
  auto quitting_site = std::make_unique<site_client>(settings);
  quitting_site->fetch_ahead(server.origin() + "/trickle");
  quitting_site->continue_fetching_ahead(500ms);
  const auto quitting = std::chrono::steady_clock::now();
  quitting_site.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - quitting, 1s);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace folvanta
