// Where the program keeps its own state and data: the XDG folder, else the home's, else nowhere.
#include <gtest/gtest.h>

#include "platform/user_folders.h"
#include "support/environment.h"

namespace folvanta {
namespace {

TEST(StateFolder, XdgFolderThenHomeElseNone) {
  struct kind {
    const char* variable;
    const char* below_home;
    std::filesystem::path (*folder)();
  };
  const kind kinds[] = {{"XDG_STATE_HOME", "/.local/state", platform::state_folder},
                        {"XDG_DATA_HOME", "/.local/share", platform::data_folder}};
  struct folder_case {
    const char* xdg_home;  // nullptr: not set
    const char* home;
    const char* folder;  // "~" stands for home + below_home
  };
  const folder_case cases[] = {
      {"/srv/x", "/home/u", "/srv/x/folvanta"},
      {nullptr, "/home/u", "~"},
      {"", "/home/u", "~"},
      {"relative/x", "/home/u", "~"},  // invalid: ignored
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
  };
  for (const kind& k : kinds) {
    for (const folder_case& c : cases) {
      testing::scoped_variables variables;
      const auto set = [&](const char* name, const char* value) {
        if (value) {
          variables.set(name, value);
        } else {
          variables.unset(name);
        }
      };
      set(k.variable, c.xdg_home);
      set("HOME", c.home);
      const std::string expected = std::string_view(c.folder) == "~"
                                       ? std::string(c.home) + k.below_home + "/folvanta"
                                       : c.folder;
      EXPECT_EQ(k.folder(), std::filesystem::path(expected))
          << k.variable << "=" << (c.xdg_home ? c.xdg_home : "(unset)");
    }
  }
}

}  // namespace
}  // namespace folvanta
