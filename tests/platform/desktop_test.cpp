// Whether a desktop can take a link, and where the user's downloads go, read from the session the
// way the desktop's own tools read it.
#include "platform/desktop.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/environment.h"

namespace folvanta {
namespace {

using testing::scoped_variables;
using testing::user_session;

TEST(Desktop, ADisplayOrAWaylandSessionIsADesktopAndNothingElseIs) {
  if (platform::under_wsl()) GTEST_SKIP() << "under WSL every session has the Windows desktop";
  struct desktop_case {
    const char* display;
    const char* wayland;
    bool expected;
  };
  const desktop_case cases[] = {
      {nullptr, nullptr, false},    {"", "", false},
      {"", nullptr, false},         {":0", nullptr, true},
      {nullptr, "wayland-0", true}, {"", "wayland-0", true},
      {"localhost:10.0", "", true},
  };
  for (const desktop_case& c : cases) {
    scoped_variables variables;
    c.display ? variables.set("DISPLAY", c.display) : variables.unset("DISPLAY");
    c.wayland ? variables.set("WAYLAND_DISPLAY", c.wayland) : variables.unset("WAYLAND_DISPLAY");
    EXPECT_EQ(platform::has_desktop(), c.expected)
        << (c.display ? c.display : "(unset)") << " " << (c.wayland ? c.wayland : "(unset)");
  }
}

TEST(Desktop, TheDownloadFolderComesFromUserDirsElseHomeDownloads) {
  const user_session session(user_session::no_desktop);
  const std::filesystem::path home = session.home();
  const std::pair<std::string, std::filesystem::path> cases[] = {
      {"", home / "Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n", home / "下载"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOWNLOAD_DIR=\"/srv/books\"\n",
       "/srv/books"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/my \\\"books\\\"\"\n", home / "my \"books\""},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", home},
      {"XDG_DOWNLOAD_DIR=\"relative/path\"\n", home / "Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/unclosed\n", home / "Downloads"},
      {"XDG_DOWNLOAD_DIR=$HOME/unquoted\n", home / "Downloads"},
  };
  std::filesystem::create_directories(home / ".config");
  for (const auto& [file, expected] : cases) {
    std::ofstream(home / ".config" / "user-dirs.dirs") << file;
    EXPECT_EQ(platform::user_download_folder(), expected) << file;
  }

  // XDG_CONFIG_HOME, when absolute, is where the file is looked for.
  const testing::temporary_folder config;
  std::ofstream(config.path() / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/elsewhere\"\n";
  scoped_variables variables;
  variables.set("XDG_CONFIG_HOME", config.path().string());
  EXPECT_EQ(platform::user_download_folder(), home / "elsewhere");
  variables.set("XDG_CONFIG_HOME", "relative");
  EXPECT_EQ(platform::user_download_folder(), home / "Downloads");
}

}  // namespace
}  // namespace folvanta
