// The folder a file goes to: the one chosen or the user's download folder, made when missing,
// and refused, by name, when no file can be made in it.
#include "download/download_folder.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/environment.h"

namespace folvanta {
namespace {

using testing::temporary_folder;
using testing::user_session;

TEST(DownloadFolder, AChosenFolderWinsOverTheUsersDownloadFolder) {
  const user_session session(user_session::no_desktop);
  EXPECT_EQ(download_folder(""), session.downloads());
  EXPECT_EQ(download_folder("/srv/书"), "/srv/书");
  EXPECT_EQ(download_folder("books"), "books");
}

TEST(DownloadFolder, AMissingFolderIsMadeWithItsParentsAndLeftEmpty) {
  const temporary_folder base;
  const std::filesystem::path folder = base.path() / "a" / "书" / "c";
  EXPECT_EQ(prepare_folder(folder), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_EQ(prepare_folder(folder), std::nullopt);
}

TEST(DownloadFolder, AFolderThatCannotBeMadeOrWrittenIsNamed) {
  const temporary_folder base;
  std::filesystem::permissions(
      base.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                       std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                       std::filesystem::perms::others_exec);
  const std::filesystem::path locked = base.path() / "locked";
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(
      locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                  std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  std::ofstream(base.path() / "file") << "x";
  EXPECT_EQ(prepare_folder(base.path() / "file"), base.path().string() + "/file 不是文件夹");
  EXPECT_EQ(prepare_folder(""), "找不到下载文件夹: 没有设置 HOME");
  // Permissions do not stop the superuser: the rest runs as an ordinary user then.
  const auto as_an_ordinary_user = [&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(2);
    const bool as_expected =
        prepare_folder(locked) == "无法写入文件夹 " + locked.string() + ": 没有写入权限" &&
        prepare_folder(locked / "书") ==
            "无法创建文件夹 " + (locked / "书").string() + ": 没有写入权限";
    std::_Exit(as_expected ? 0 : 1);
  };
  EXPECT_EXIT(as_an_ordinary_user(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace folvanta
