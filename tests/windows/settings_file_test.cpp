// Where settings come from on Windows: the home and config folders by the system's variables, and a
// settings file read only when it is a regular file within its limit.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "platform/regular_file.h"
#include "platform/user_folders.h"
#include "settings/run_settings.h"

namespace folvanta::platform {
namespace {

TEST(WindowsUserFolders, HomeIsUserProfileAndSettingsLiveInAppData) {
  // HOME and XDG_CONFIG_HOME are set as decoys: a lookup that followed the rules of other systems
  // would give one of their values and fail below.
  const std::map<std::string, std::string> variables = {
      {"USERPROFILE", "C:\\Users\\张三"},
      {"APPDATA", "C:\\Users\\张三\\AppData\\Roaming"},
      {"HOME", "/home/ignored"},
      {"XDG_CONFIG_HOME", "/ignored"}};
  // Stands in for the environment, so the test neither depends on the real variables nor changes
  // them.
  const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  EXPECT_EQ(home_folder(lookup), "C:\\Users\\张三");
  EXPECT_EQ(config_folder(lookup), "C:\\Users\\张三\\AppData\\Roaming");
  // The rule is text to show a user, so the variable stays unexpanded in it.
  EXPECT_EQ(config_file_rule("folvanta", "config.toml"), "%APPDATA%\\folvanta\\config.toml");

  // An empty USERPROFILE has to count as unset, and HOME must not step in for it. APPDATA is
  // missing altogether.
  const auto nothing = [](const std::string& name) -> std::optional<std::string> {
    if (name == "HOME") return "/home/ignored";
    if (name == "USERPROFILE") return "";
    return std::nullopt;
  };
  EXPECT_EQ(home_folder(nothing), std::nullopt);
  EXPECT_EQ(config_folder(nothing), std::nullopt);
}

TEST(WindowsRegularFile, ReadsAFileWithinItsLimitAndNothingElse) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / L"folvanta-设置";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / L"配置.toml";
  std::ofstream(file, std::ios::binary) << "site = 1\n";
  // u8string gives UTF-8 in char8_t, which is copied unit by unit into the plain string that
  // read_regular_file takes.
  const std::u8string file_text = file.u8string();
  const std::string path(file_text.begin(), file_text.end());

  // The file is 9 bytes, 8 characters and a line feed that binary mode keeps as one byte. A limit
  // of 9 therefore just lets it through, and 8 is one too few. On refusal, `text` carries the
  // reason instead of the contents.
  EXPECT_EQ(read_regular_file(path, 9).text, "site = 1\n");
  EXPECT_EQ(read_regular_file(path, 8).text, "it is larger than 8 bytes");
  // A missing file has an outcome of its own, so a caller can tell it from one that was refused.
  EXPECT_EQ(read_regular_file(path + ".missing", 9).result, file_contents::outcome::missing);
  const std::u8string folder_text = folder.u8string();
  EXPECT_EQ(read_regular_file(std::string(folder_text.begin(), folder_text.end()), 9).text,
            "it is a folder");
  // NUL is a device name that Windows recognises without a folder, so it exists without being a
  // regular file.
  EXPECT_EQ(read_regular_file("NUL", 9).text, "it is not a regular file");
  std::filesystem::remove_all(folder);
}

// This build has no EPUB converter: asking for EPUBs after a save stops the start, as any setting
// that cannot be used does, whichever of the three places asks.
TEST(WindowsSettings, AskingForEpubsStopsTheStart) {
  // Each case asks in one place alone: the option, the variable or the settings file. `source` is
  // how the message must name that place; for the file it includes the line number, 1.
  const struct {
    std::vector<const char*> arguments;
    const char* variable;
    const char* file;
    std::string source;
  } cases[] = {
      {{"folvanta", "--epub"}, nullptr, "", "--epub"},
      {{"folvanta"}, "1", "", "FOLVANTA_EPUB"},
      {{"folvanta", "--config", "config.toml"}, nullptr, "epub = true", "config.toml:1: epub"},
  };
  for (const auto& c : cases) {
    // The lambdas replace the environment and the file system. The reader gives the case's text
    // for whatever path it is asked, so no config.toml has to exist.
    const auto parsed = parse_run_settings(
        c.arguments,
        [&](const std::string& name) -> std::optional<std::string> {
          if (name == "FOLVANTA_EPUB" && c.variable != nullptr) return c.variable;
          return std::nullopt;
        },
        [&](const std::string&, std::size_t) {
          return file_read{file_read::outcome::read, c.file};
        },
        {"https://built.example", "", "1.0"}, command_syntaxes());
    const auto* exit = std::get_if<early_exit>(&parsed);
    // get_if gives null when parsing succeeded, so this must stop the test before `exit` is used.
    ASSERT_NE(exit, nullptr) << c.source;
    EXPECT_EQ(exit->status, 2);
    EXPECT_EQ(exit->text, "folvanta: " + c.source +
                              ": this build cannot make EPUBs (the Windows build has no EPUB "
                              "converter)\nTry 'folvanta --help' for more information.\n");
  }
  // The opposite case: the variable and the file both mention EPUBs but turn them off, and the
  // start goes on. What stops it is the value, not the mention.
  const char* without[] = {"folvanta", "--config", "config.toml"};
  EXPECT_TRUE(std::holds_alternative<run_settings>(parse_run_settings(
      without,
      [](const std::string& name) {
        return name == "FOLVANTA_EPUB" ? std::optional<std::string>("0") : std::nullopt;
      },
      [](const std::string&, std::size_t) {
        return file_read{file_read::outcome::read, "epub = false"};
      },
      {"https://built.example", "", "1.0"}, command_syntaxes())));
}

}  // namespace
}  // namespace folvanta::platform
