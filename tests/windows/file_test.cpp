// Saving a download on Windows: the known Downloads folder, the state folder, and a file written,
// written on and renamed without replacing another, through the system's own calls, under a
// Chinese name.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/desktop.h"
#include "platform/output_file.h"
#include "platform/user_folders.h"

namespace folvanta {
namespace {

// Reads in binary, so line ends come back as stored. A file that can't be opened gives an empty
// string, the same as an empty file.
std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(WindowsDesktop, AlwaysHasOneAndAKnownDownloadFolder) {
  EXPECT_TRUE(platform::has_desktop());
  EXPECT_FALSE(platform::under_wsl());
  const std::filesystem::path downloads = platform::user_download_folder();
  EXPECT_TRUE(downloads.is_absolute()) << downloads;
  EXPECT_EQ(downloads.filename(), L"Downloads");
}

TEST(WindowsStateFolder, StateAndDataAreInLocalAppData) {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  // Unset and empty are treated alike, as neither gives a folder to compare with.
  if (local == nullptr || *local == L'\0') GTEST_SKIP() << "no LOCALAPPDATA";
  EXPECT_EQ(platform::state_folder(), std::filesystem::path(local) / L"folvanta");
  EXPECT_EQ(platform::data_folder(), std::filesystem::path(local) / L"folvanta");
}

TEST(WindowsOutputFile, WritesOnAtTheEndAndNeverReplacesAFile) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / L"folvanta-书";
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / L"星渊剑主.txt.part";
  // Clears what an interrupted run may have left, as create_new below must find the name free.
  std::filesystem::remove(path);

  std::error_code error;
  platform::output_file file = platform::output_file::create_new(path, error);
  ASSERT_FALSE(error) << error.message();
  // False means success here and for the calls below that give back an error.
  EXPECT_FALSE(file.write("第一章 第二章"));
  EXPECT_FALSE(file.sync());
  EXPECT_FALSE(file.close());
  EXPECT_EQ(contents(path), "第一章 第二章");

  // The name is now taken, so a second create_new has to fail and hand back a file that isn't
  // open.
  platform::output_file again = platform::output_file::create_new(path, error);
  EXPECT_FALSE(again.is_open());
  EXPECT_EQ(error, std::errc::file_exists) << error.message();

  platform::output_file resumed = platform::output_file::open_existing(path, error);
  ASSERT_FALSE(error) << error.message();
  // Six Chinese characters of 3 bytes each and a space: 6 * 3 + 1 = 19.
  EXPECT_EQ(resumed.size(), 19u);
  EXPECT_EQ(resumed.identity(), platform::identity_at(path));
  // No seek comes before this, so it checks that open_existing leaves the position at the end: the
  // 3 bytes of 续 follow the 19 already there.
  EXPECT_FALSE(resumed.write("续"));
  EXPECT_FALSE(resumed.close());
  EXPECT_EQ(contents(path), "第一章 第二章续");

  // The finished file never replaces another of its name.
  const std::filesystem::path taken = folder / L"星渊剑主.txt";
  std::ofstream(taken) << "mine";
  EXPECT_EQ(platform::rename_without_replacing(path, taken), std::errc::file_exists);
  EXPECT_EQ(contents(taken), "mine");
  // The refused rename has to leave the source in place, because this one moves the same file to a
  // free name.
  EXPECT_FALSE(platform::rename_without_replacing(path, folder / L"星渊剑主 (1).txt"));
  EXPECT_EQ(contents(folder / L"星渊剑主 (1).txt"), "第一章 第二章续");

  // A file with a second name is written through neither.
  std::filesystem::create_hard_link(taken, folder / L"second.part", error);
  // Not every file system has hard links; where making one fails, this part is passed over.
  if (!error) {
    platform::output_file::open_existing(folder / L"second.part", error);
    EXPECT_TRUE(error);
    // The limit is far above the 4 bytes of "mine", so a refusal here can't be about size.
    EXPECT_EQ(platform::read_own_file(folder / L"second.part", 1024), std::nullopt);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace folvanta
