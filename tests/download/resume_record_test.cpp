// A resume record keeps the whole download address, query tokens and all: only the user reads it.
#include "download/resume_record.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temporary_folder.h"

namespace folvanta {
namespace {

mode_t mode_of(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST(ResumeRecord, TheFolderIs0700AndEachRecord0600EvenWhereAnOlderRunLeftThemOpen) {
  const testing::temporary_folder temporary;
  const std::filesystem::path state = temporary.path() / "state";
  const std::filesystem::path downloads = temporary.path() / "downloads";
  std::filesystem::create_directories(downloads);
  const resume_slot slot(state, downloads, "https://example.test/files/1.txt?token=secret");
  const resume_record record{"1.txt", "\"v1\"", 10, {1, 2}};
  ASSERT_TRUE(slot.store(record));
  std::filesystem::path file;
  for (const auto& entry : std::filesystem::directory_iterator(state / "resume")) file = entry;
  EXPECT_EQ(mode_of(state), 0700u);
  EXPECT_EQ(mode_of(state / "resume"), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);

  // As an earlier version left them: a world-readable folder and record.
  std::filesystem::permissions(state / "resume", std::filesystem::perms(0755));
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  ASSERT_TRUE(slot.store(record));
  EXPECT_EQ(mode_of(state / "resume"), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(slot.load()->name, "1.txt");
}

}  // namespace
}  // namespace folvanta
