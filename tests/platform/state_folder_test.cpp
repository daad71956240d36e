// Where the program keeps its own state: the XDG state folder, else the home's, else nowhere.
#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include "support/environment.h"

namespace folvanta {
namespace {

TEST(StateFolder, XdgStateHomeThenHomeElseNone) {
  struct state_case {
    const char* state_home;  // nullptr: not set
    const char* home;
    const char* folder;
  };
  const state_case cases[] = {
      {"/srv/state", "/home/u", "/srv/state/folvanta"},
      {nullptr, "/home/u", "/home/u/.local/state/folvanta"},
      {"", "/home/u", "/home/u/.local/state/folvanta"},
      {"relative/state", "/home/u", "/home/u/.local/state/folvanta"},  // invalid: ignored
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
  };
  for (const state_case& c : cases) {
    testing::scoped_variables variables;
    const auto set = [&](const char* name, const char* value) {
      if (value) {
        variables.set(name, value);
      } else {
        variables.unset(name);
      }
    };
    set("XDG_STATE_HOME", c.state_home);
    set("HOME", c.home);
    EXPECT_EQ(platform::state_folder(), std::filesystem::path(c.folder))
        << (c.state_home ? c.state_home : "(unset)");
  }
}

}  // namespace
}  // namespace folvanta
