// Networks fail: every way a fetch can go wrong writes one line, fails like a bad status, gives up
// within the timeouts, and leaves the client working.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "menus/screens.h"
#include "model/live_site.h"
#include "platform/interrupt.h"
#include "platform/interrupt_state.h"
#include "settings/layout_file.h"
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

// The server here is the healthy one: tests fetch from it after a failure to show that the same
// client still works. Tests change settings before they build a site_client from it.
class NetworkFault : public ::testing::Test {
 protected:
  NetworkFault() {
    settings.origin = server.origin();
    settings.ca_certificates = server.ca_certificates();
    settings.connect_timeout = 2s;
    settings.stall_timeout = 1s;
    // The timeouts bound how long a fetch waits; this bounds how much it takes in, 4 MiB.
    settings.body_cap = 4 * 1024 * 1024;
    server.serve_page("/post/1.html", "<h1>好书</h1>");
  }

  https_fixture server;
  site_settings settings;
};

TEST_F(NetworkFault, MisbehavingServersFailTheFetchWithOneLine) {
  const fault faults[] = {fault::idle, fault::stall, fault::reset, fault::endless};
  for (const fault kind : faults) {
    // The faulty server shares the healthy server's authority, which the settings trust, so the
    // failure comes from the fault and not from an unknown CA.
    fault_server faulty(kind, server.authority());
    std::istringstream in("b\n");
    std::ostringstream out;
    console io(in, out, false);
    site_client site(settings);
    live_site model(site, built_in_layout());
    session s{io, model, site.settings()};
    const auto start = std::chrono::steady_clock::now();
    detail_menu(s, faulty.origin() + "/post/1.html");
    const auto took = std::chrono::steady_clock::now() - start;

    const std::string written = out.str();
    EXPECT_TRUE(written.starts_with("正在加载详情...\n请求出错,错误信息:")) << written;
    // One line feed ends the loading line and one the failure line, so neither a second report nor
    // a menu line followed.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << written;
    // The connect and stall timeouts add up to 3 s; the rest is leeway for a busy machine.
    EXPECT_LT(took, 5s) << static_cast<int>(kind) << written;
    EXPECT_EQ(text_of(site.fetch_page(server.origin() + "/post/1.html"), out), "<h1>好书</h1>");
  }
}

TEST_F(NetworkFault, AServerThatDripsBytesMeetsThePageDeadline) {
  // Bytes that keep arriving can hold off the 1 s stall timeout, so a limit on the whole page has
  // to end this fetch. The expected message names the 2 seconds set here, which tells this ending
  // from a stall.
  settings.page_deadline = 2s;
  fault_server dripping(fault::drip, server.authority());
  std::istringstream in;
  std::ostringstream out;
  console io(in, out, false);
  site_client site(settings);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(text_of(site.fetch_page(dripping.origin() + "/"), out), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
  EXPECT_EQ(out.str(), "请求出错,错误信息:页面在 2 秒内没有读完\n");
}

// A real Ctrl+C, sent once the fetch waits on a server that has stopped sending.
TEST_F(NetworkFault, CtrlCStopsTheFetchAndTheRunGoesOn) {
  // With the fixture's 1 s the stall could end the fetch before the signal does. At 60 s,
  // finishing within 10 s shows that Ctrl+C stopped it.
  settings.stall_timeout = 60s;
  // Must be in place before the signal is sent, since SIGINT by default ends the process, and with
  // it the whole test run.
  const platform::interrupt_handling interrupts;
  fault_server stalled(fault::stall, server.authority());
  std::istringstream in("b\n");
  std::ostringstream out;
  console io(in, out, false);
  site_client site(settings);
  live_site model(site, built_in_layout());
  session s{io, model, site.settings()};
  // The menu call blocks this thread, so a second one sends the signal. It polls until the shared
  // state says that Ctrl+C stops a transfer; a signal sent earlier would not test a running fetch.
  std::thread ctrl_c([] {
    while (platform::global_ctrl_c_state != platform::ctrl_c_stops_transfer) {
      std::this_thread::sleep_for(10ms);
    }
    // The state can be set before the request has reached the server, so this gives the fetch time
    // to get to its wait.
    std::this_thread::sleep_for(300ms);
    // Sent to the process, as a terminal does; raise would direct it at this helper thread.
    kill(getpid(), SIGINT);
  });
  const auto start = std::chrono::steady_clock::now();
  detail_menu(s, stalled.origin() + "/post/1.html");
  ctrl_c.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(out.str(), "正在加载详情...\n请求出错,错误信息:已取消 (Ctrl+C)\n");
  EXPECT_EQ(text_of(site.fetch_page(server.origin() + "/post/1.html"), out), "<h1>好书</h1>");
}

TEST_F(NetworkFault, ASlowHandshakeWithinTheConnectTimeoutStillWorks) {
  // Replaces the fixture's 2 s, to leave the slow handshake room. The stall timeout stays at 1 s.
  settings.connect_timeout = 15s;
  fault_server slow(fault::slow_handshake, server.authority());
  std::istringstream in;
  std::ostringstream out;
  console io(in, out, false);
  site_client site(settings);
  EXPECT_EQ(text_of(site.fetch_page(slow.origin() + "/"), out), "ok");
  EXPECT_EQ(out.str(), "");
}

TEST_F(NetworkFault, UntrustedOrMisnamedCertificatesAndBadContentFail) {
  fault_server old_tls(fault::old_tls, server.authority());
  https_fixture stranger;                          // a CA the client does not trust
  https_fixture misnamed({"DNS:elsewhere.test"});  // not valid for 127.0.0.1
  // This client trusts the misnamed server's CA, so only the name in the certificate can fail the
  // check.
  settings.ca_certificates = misnamed.ca_certificates();
  misnamed.serve_page("/", "never shown");
  server.serve("/bad-gzip",
               {.body = "this is not gzip", .headers = {{"Content-Encoding", "gzip"}}});

  std::istringstream in;
  std::ostringstream out;
  console io(in, out, false);
  site_client site(settings);
  EXPECT_EQ(text_of(site.fetch_page(misnamed.origin() + "/"), out), std::nullopt);
  EXPECT_TRUE(out.str().starts_with("请求出错,错误信息:SSL: no alternative certificate subject"))
      << out.str();

  // A second client that trusts the main server's CA: the old TLS server then fails for its
  // protocol and the stranger for its CA, each for one reason.
  site_settings trusting_server = settings;
  trusting_server.ca_certificates = server.ca_certificates();
  site_client other(trusting_server);
  for (const std::string& address :
       {old_tls.origin() + "/", stranger.origin() + "/", server.origin() + "/bad-gzip"}) {
    out.str("");
    EXPECT_EQ(text_of(other.fetch_page(address), out), std::nullopt) << address;
    const std::string written = out.str();
    EXPECT_TRUE(written.starts_with("请求出错,错误信息:")) << written;
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1);
  }
}

}  // namespace
}  // namespace folvanta
