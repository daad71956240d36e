#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include "site/site_client.h"
#include "support/temporary_folder.h"

int main(int argc, char** argv) {
  // The tests talk only to their own servers on this machine, never through a proxy.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  // Nor does a setting of the developer's reach the programs the tests run.
  for (const char* name : {"FOLVANTA_SITE", "FOLVANTA_CA_FILE", "FOLVANTA_DOWNLOAD_DIR",
                           "FOLVANTA_PROXY", "FOLVANTA_EPUB"}) {
    unsetenv(name);
  }
  // What a saved download leaves for resuming goes to a folder of this run, not the developer's.
  const folvanta::testing::temporary_folder state;
  setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  // A fault server writing to a connection the client has dropped must not end the tests.
  std::signal(SIGPIPE, SIG_IGN);
  folvanta::site_libraries libraries;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
