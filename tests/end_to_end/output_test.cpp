// Standard output that cannot be written: the real program says so and fails, whatever it printed.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/sample_site.h"
#include "support/temporary_folder.h"

namespace folvanta::testing {
namespace {

// Runs the program through the shell with its output sent to a device that refuses it, then checks
// the exit status and the standard error caught in a file. One sample site serves both runs.
const sample_site_place site_place{FOLVANTA_E2E_SAMPLE_SITE, FOLVANTA_E2E_STATE_DIR,
                                   FOLVANTA_E2E_PORT};

TEST(StandardOutput, AFailedWriteIsOneLineOnStandardErrorAndStatus1) {
  const sample_site site(site_place);
  const temporary_folder home;
  const std::string errors = (home.path() / "errors.txt").string();
  // One command that prints a page's data and one that prints only fixed text.
  const std::vector<std::string> commands[] = {{"latest", "--json"}, {"--version"}};
  for (const std::vector<std::string>& arguments : commands) {
    std::string shell =
        "HOME='" + home.path().string() + "' XDG_CONFIG_HOME= '" + FOLVANTA_E2E_PROGRAM + "'";
    // Arguments go in unquoted, so they must hold no spaces or shell characters.
    for (const std::string& argument : arguments) shell += " " + argument;
    // Writes to /dev/full fail with ENOSPC; `2>` empties the file first, so each run is judged on
    // its own message.
    shell += " >/dev/full 2>'" + errors + "'";
    const int status = std::system(shell.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << shell;
    EXPECT_EQ(WEXITSTATUS(status), 1) << arguments.front();
    std::ifstream in(errors);
    std::stringstream said;
    said << in.rdbuf();
    const std::string line = said.str();
    EXPECT_TRUE(line.starts_with("folvanta: cannot write standard output")) << line;
    // With the ending checked below, one newline means exactly one complete line.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_TRUE(line.ends_with("\n")) << line;
  }
}

}  // namespace
}  // namespace folvanta::testing
