// Saving a download on Windows: the known Downloads folder, and a file written, cut back and
// flushed through the system's own calls, under a Chinese name.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/desktop.h"
#include "platform/output_file.h"

namespace folvanta {
namespace {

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

TEST(WindowsOutputFile, WritesCutsBackAndNeverReplacesAFile) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / L"folvanta-书";
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / L"星渊剑主.txt.part";
  std::filesystem::remove(path);

  std::error_code error;
  platform::output_file file = platform::output_file::create_new(path, error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_FALSE(file.write("第一章 第二章"));
  EXPECT_FALSE(file.sync());
  EXPECT_FALSE(file.close());
  EXPECT_EQ(contents(path), "第一章 第二章");

  platform::output_file again = platform::output_file::create_new(path, error);
  EXPECT_FALSE(again.is_open());
  EXPECT_EQ(error, std::errc::file_exists) << error.message();

  platform::output_file resumed = platform::output_file::continue_at(path, 9, error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_FALSE(resumed.write("续"));
  EXPECT_FALSE(resumed.close());
  EXPECT_EQ(contents(path), "第一章续");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace folvanta
