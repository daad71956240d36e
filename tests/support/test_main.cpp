#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include "site/site_client.h"

int main(int argc, char** argv) {
  // The tests talk only to their own servers on this machine, never through a proxy.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  // A fault server writing to a connection the client has dropped must not end the tests.
  std::signal(SIGPIPE, SIG_IGN);
  folvanta::site_libraries libraries;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
