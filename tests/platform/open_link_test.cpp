#include "platform/open_link.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/fake_link_handler.h"

namespace folvanta {
namespace {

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

TEST(OpenLink, RefusesAnythingButAWebAddress) {
  testing::fake_link_handler handler;
  for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "/files/a.txt",
                              "C:\\Windows\\notepad.exe", "custom://x", "http:", "-h", ""}) {
    EXPECT_EQ(open_link(address), hand_off::refused) << address;
  }
  EXPECT_FALSE(handler.started());
  EXPECT_TRUE(is_web_address("HTTPS://example.test/"));
}

TEST(OpenLink, SaysWhenNoHandlerCanBeStarted) {
  testing::no_link_handler nothing;
  EXPECT_EQ(open_link("https://example.test/"), hand_off::unavailable);
}

}  // namespace
}  // namespace folvanta
