// --help, the manual page and the README describe the same settings.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "settings/run_settings.h"

namespace folvanta {
namespace {

std::string read_source(const std::string& name) {
  std::ifstream file(std::string(FOLVANTA_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::set<std::string> matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (auto match = std::sregex_iterator(text.begin(), text.end(), pattern);
       match != std::sregex_iterator(); ++match) {
    found.insert(match->str());
  }
  return found;
}

std::string help_text(const char* command = nullptr) {
  std::vector<const char*> arguments{"folvanta", "--help"};
  if (command != nullptr) arguments.insert(arguments.begin() + 1, command);
  const auto parsed = parse_run_settings(
      arguments, [](const std::string&) { return std::nullopt; },
      [](const std::string&, std::size_t) { return file_read{}; },
      {"https://built.example", "", "1.0"}, command_syntaxes());
  return std::get<early_exit>(parsed).text;
}

// The program's help, then each command's.
std::string every_help_text() {
  std::string text = help_text();
  for (const command_syntax& syntax : command_syntaxes()) {
    if (!syntax.own_arguments) text += help_text(syntax.name);  // those print their own help
  }
  return text;
}

TEST(Documentation, HelpManualPageAndReadmeNameTheSameSettings) {
  const std::string help = every_help_text();
  // The manual page writes a minus sign as "\-".
  // The epub subcommand's own options have a section of their own, checked beside its help.
  const std::string manual = std::regex_replace(
      std::regex_replace(read_source("doc/folvanta.1"), std::regex(R"(\\-)"), "-"),
      std::regex(R"(\n\.SH CONVERTING TO EPUB\n[\s\S]*?(?=\n\.SH ))"), "");
  const std::string readme = read_source("README.md");
  ASSERT_FALSE(manual.empty());
  ASSERT_FALSE(readme.empty());

  const std::regex option(R"(--[a-z][a-z-]*[a-z])");
  const std::regex variable(R"(FOLVANTA_[A-Z_]*[A-Z])");
  const std::set<std::string> options = matches(help, option);
  const std::set<std::string> variables = matches(help, variable);
  // --help, --version, --print-layout, --json, the settings, the commands' --page, --entry and
  // --batch-file and --skip-saved, the check's --save-pages and --pages, and update's --all and
  // --force
  EXPECT_EQ(options.size(), 29u);
  EXPECT_EQ(variables.size(), 14u);
  EXPECT_EQ(matches(manual, option), options);
  EXPECT_EQ(matches(manual, variable), variables);
  for (const std::string& name : options) EXPECT_NE(readme.find("`" + name), readme.npos) << name;
  for (const std::string& name : variables) EXPECT_NE(readme.find(name), readme.npos) << name;

  for (const std::string key :
       {"site", "ca_file", "download_dir", "proxy", "layout", "prefetch", "epub", "epub_chinese",
        "retries", "retry_wait_max", "limit_rate", "sleep_requests", "jobs"}) {
    EXPECT_NE(help.find(key), help.npos) << key;
    EXPECT_NE(manual.find("\n.B " + key + "\n"), manual.npos) << key;
    EXPECT_NE(readme.find("| `" + key + "` |"), readme.npos) << key;
  }
  for (const std::string place :
       {"$XDG_CONFIG_HOME/folvanta/config.toml", "~/.config/folvanta/config.toml"}) {
    EXPECT_NE(help.find(place), help.npos) << place;
    EXPECT_NE(manual.find(place), manual.npos) << place;
    EXPECT_NE(readme.find(place), readme.npos) << place;
  }
}

// The config file example in the Windows package names every key, and each of its lines, once
// the "# " before it is taken away, is a setting the program accepts.
TEST(Documentation, TheWindowsConfigExampleIsAValidConfigFile) {
  const std::string example = read_source("packaging/windows/config.toml");
  ASSERT_FALSE(example.empty());
  const std::string lines_on =
      std::regex_replace(example, std::regex(R"(\n# ([a-z_]+ = ))"), "\n$1");
  for (const std::string key : {"site", "ca_file", "download_dir", "proxy", "layout", "prefetch"}) {
    EXPECT_NE(lines_on.find("\n" + key + " = "), lines_on.npos) << key;
  }
  const char* arguments[] = {"folvanta", "--config", "config.toml"};
  const std::string certificate = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  const auto parsed = parse_run_settings(
      arguments, [](const std::string&) { return std::nullopt; },
      [&](const std::string& path, std::size_t) {
        // The layout file it names holds no key: the built-in layout in full.
        if (path.ends_with(".pem")) return file_read{file_read::outcome::read, certificate};
        return file_read{file_read::outcome::read, path == "config.toml" ? lines_on : ""};
      },
      {"https://built.example", "", "1.0"}, command_syntaxes());
  ASSERT_TRUE(std::holds_alternative<run_settings>(parsed)) << std::get<early_exit>(parsed).text;
  const run_settings& settings = std::get<run_settings>(parsed);
  EXPECT_EQ(settings.site.origin, "https://mirror.example");
  EXPECT_EQ(settings.site.ca_certificates, certificate);
  EXPECT_EQ(settings.site.proxy, "socks5h://127.0.0.1:1080");
  EXPECT_TRUE(settings.site.prefetch);
  EXPECT_EQ(settings.download_dir, "C:\\Users\\me\\Downloads\\Books");
}

}  // namespace
}  // namespace folvanta
