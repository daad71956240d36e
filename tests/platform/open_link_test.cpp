#include "platform/open_link.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "site/site_client.h"
#include "support/fake_link_handler.h"
#include "support/fetch_outcome.h"
#include "support/https_fixture.h"

namespace folvanta {
namespace {

using testing::text_of;

bool has_open_socket() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code no_target;
    if (std::filesystem::read_symlink(entry, no_target).string().starts_with("socket:"))
      return true;
  }
  return false;
}

// One bit per signal, signal n at bit n - 1, for every signal but those glibc keeps for itself
// (from 32 up to SIGRTMIN): posix_spawn leaves those ignored in any child, and no program can use
// them.
std::uint64_t signals_programs_use() {
  std::uint64_t signals = ~std::uint64_t{0};
  for (int reserved = 32; reserved < SIGRTMIN; ++reserved) {
    signals &= ~(std::uint64_t{1} << (reserved - 1));
  }
  return signals;
}

// For its lifetime, the process ignores SIGHUP and this thread blocks SIGUSR1, as a program that
// wants neither may do.
class signals_set_aside {
 public:
  signals_set_aside() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &saved_hangup_);
    sigset_t user;
    sigemptyset(&user);
    sigaddset(&user, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &user, &saved_mask_);
  }
  ~signals_set_aside() {
    sigaction(SIGHUP, &saved_hangup_, nullptr);
    pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
  }
  signals_set_aside(const signals_set_aside&) = delete;
  signals_set_aside& operator=(const signals_set_aside&) = delete;

 private:
  struct sigaction saved_hangup_ {};
  sigset_t saved_mask_{};
};

TEST(OpenLink, HandsTheAddressOverAsOneArgument) {
  testing::fake_link_handler handler;
  const std::string address = "https://example.test/files/a b.txt?x=1&y=$(touch owned)";
  EXPECT_EQ(open_link(address), hand_off::started);
  EXPECT_EQ(handler.arguments(), std::vector<std::string>{address});
}

TEST(OpenLink, LeavesNoChildBehind) {
  testing::fake_link_handler handler;
  open_link("https://example.test/");
  handler.arguments();
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // no child of ours, finished or running
  EXPECT_EQ(errno, ECHILD);
}

TEST(OpenLink, TheHandlerGetsTheStandardStreamsAndNothingElseOfOurs) {
  testing::https_fixture server;
  server.serve_page("/", "<p>首页</p>");
  std::ostringstream shown;
  site_client site({.origin = server.origin(), .ca_certificates = server.ca_certificates()});
  ASSERT_TRUE(text_of(site.fetch_page(server.origin() + "/"), shown));
  ASSERT_TRUE(has_open_socket());  // the site's connection, kept for the next fetch
  int own_pipe[2];                 // not close-on-exec, as one a signal handler writes to may be
  ASSERT_EQ(pipe(own_pipe), 0);
  testing::fake_link_handler handler;
  EXPECT_EQ(open_link("https://example.test/"), hand_off::started);
  ASSERT_TRUE(handler.arguments());
  EXPECT_EQ(handler.process()->descriptors, (std::vector<int>{0, 1, 2}));
  close(own_pipe[0]);
  close(own_pipe[1]);
}

TEST(OpenLink, TheHandlerIsOurChildLeadingASessionOfItsOwn) {
  testing::fake_link_handler handler;
  EXPECT_EQ(open_link("https://example.test/"), hand_off::started);
  ASSERT_TRUE(handler.arguments());
  EXPECT_EQ(handler.process()->parent, getpid());  // started directly, with nothing in between
  EXPECT_TRUE(handler.process()->leads_its_session);
}

TEST(OpenLink, TheHandlerStartsWithNoSignalIgnoredOrBlocked) {
  testing::fake_link_handler handler;
  {
    const signals_set_aside set_aside;
    EXPECT_EQ(open_link("https://example.test/"), hand_off::started);
  }
  ASSERT_TRUE(handler.arguments());
  EXPECT_EQ(handler.process()->ignored_signals & signals_programs_use(), 0u);
  EXPECT_EQ(handler.process()->blocked_signals, 0u);
}

TEST(OpenLink, RefusesAnythingButAWebAddress) {
  testing::fake_link_handler handler;
  for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "/files/a.txt",
                              "C:\\Windows\\notepad.exe", "custom://x", "http:", "-h", ""}) {
    EXPECT_EQ(open_link(address), hand_off::refused) << address;
  }
  EXPECT_FALSE(handler.started());
  EXPECT_TRUE(is_web_address("HTTPS://example.test/"));
}

TEST(OpenLink, AHandlerThatFailsAtOnceCountsAsNotStarted) {
  testing::fake_link_handler handler(testing::handler_ending::fails);
  EXPECT_EQ(open_link("https://example.test/"), hand_off::unavailable);
  EXPECT_TRUE(handler.started());                // it ran, and said it could not open the link
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // and is gone
  EXPECT_EQ(errno, ECHILD);
}

TEST(OpenLink, AHandlerStillRunningAfterTheWindowCountsAsStarted) {
  testing::fake_link_handler handler(testing::handler_ending::keeps_running);
  EXPECT_EQ(open_link("https://example.test/", std::chrono::milliseconds(50)), hand_off::started);
  EXPECT_TRUE(handler.started());
}

TEST(OpenLink, SaysWhenNoHandlerCanBeStarted) {
  testing::no_link_handler nothing;
  EXPECT_EQ(open_link("https://example.test/"), hand_off::unavailable);
}

}  // namespace
}  // namespace folvanta
