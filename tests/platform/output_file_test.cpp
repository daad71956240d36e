// Files a download writes: never through a link or a second name, and never renamed over another.
#include "platform/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "support/temporary_folder.h"

namespace folvanta {
namespace {

using testing::temporary_folder;

std::string content_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(OutputFile, AnExistingFileIsWrittenOnAtItsEndAndKnownByItsIdentity) {
  const temporary_folder folder;
  const std::filesystem::path path = folder.path() / "a.part";
  std::error_code error;
  platform::output_file made = platform::output_file::create_new(path, error);
  ASSERT_FALSE(error);
  EXPECT_FALSE(made.write("abc"));
  const platform::file_identity identity = made.identity();
  made.close();
  platform::output_file again = platform::output_file::open_existing(path, error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_EQ(again.size(), 3u);
  EXPECT_EQ(again.identity(), identity);
  EXPECT_EQ(platform::identity_at(path), identity);
  EXPECT_FALSE(again.write("def"));
  again.close();
  EXPECT_EQ(content_of(path), "abcdef");
  platform::output_file::create_new(path, error);
  EXPECT_EQ(error, std::errc::file_exists);
}

TEST(OutputFile, NoLinkFifoOrSecondNameIsOpenedOrRead) {
  const temporary_folder folder;
  const std::filesystem::path target = folder.path() / "target.txt";
  std::ofstream(target) << "precious";
  std::filesystem::create_symlink(target, folder.path() / "symbolic");
  std::filesystem::create_hard_link(target, folder.path() / "hard");
  ASSERT_EQ(mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(folder.path() / "folder");
  std::vector<const char*> refused = {"symbolic", "hard", "fifo", "folder", "missing"};
  if (::geteuid() == 0) {
    // Root can give a file away: one of another user's is not ours to write or trust.
    std::ofstream(folder.path() / "theirs") << "theirs";
    ASSERT_EQ(::chown((folder.path() / "theirs").c_str(), 65534, 65534), 0);
    refused.push_back("theirs");
  }
  for (const char* name : refused) {
    std::error_code error;
    const platform::output_file file =
        platform::output_file::open_existing(folder.path() / name, error);
    EXPECT_TRUE(error) << name;
    EXPECT_FALSE(file.is_open()) << name;
    EXPECT_EQ(platform::read_own_file(folder.path() / name, 1024), std::nullopt) << name;
  }
  std::error_code error;
  platform::output_file::create_new(folder.path() / "symbolic", error);
  EXPECT_TRUE(error);
  EXPECT_EQ(content_of(target), "precious");
}

TEST(OutputFile, ASmallFileOfOneNameIsReadWholeAndALongerOneNotAtAll) {
  const temporary_folder folder;
  std::ofstream(folder.path() / "record") << "folvanta";
  EXPECT_EQ(platform::read_own_file(folder.path() / "record", 8), "folvanta");
  EXPECT_EQ(platform::read_own_file(folder.path() / "record", 7), std::nullopt);
}

TEST(OutputFile, ARenameNeverReplacesAFile) {
  const temporary_folder folder;
  const std::filesystem::path from = folder.path() / "book.txt.part";
  const std::filesystem::path to = folder.path() / "book.txt";
  std::ofstream(from) << "new";
  std::ofstream(to) << "mine";
  EXPECT_EQ(platform::rename_without_replacing(from, to), std::errc::file_exists);
  EXPECT_EQ(content_of(to), "mine");
  EXPECT_EQ(content_of(from), "new");
  // A dangling link holds the name too.
  std::filesystem::create_symlink(folder.path() / "nowhere", folder.path() / "link");
  EXPECT_EQ(platform::rename_without_replacing(from, folder.path() / "link"),
            std::errc::file_exists);
  EXPECT_FALSE(platform::rename_without_replacing(from, folder.path() / "free.txt"));
  EXPECT_EQ(content_of(folder.path() / "free.txt"), "new");
  EXPECT_FALSE(std::filesystem::exists(from));
}

}  // namespace
}  // namespace folvanta
