// --help, the manual page and the README describe the same settings.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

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

std::string help_text() {
  const char* arguments[] = {"folvanta", "--help"};
  const auto parsed = parse_run_settings(
      arguments, [](const std::string&) { return std::nullopt; },
      [](const std::string&) { return file_read{}; }, {"https://built.example", "", "1.0"});
  return std::get<early_exit>(parsed).text;
}

TEST(Documentation, HelpManualPageAndReadmeNameTheSameSettings) {
  const std::string help = help_text();
  // The manual page writes a minus sign as "\-".
  const std::string manual =
      std::regex_replace(read_source("doc/folvanta.1"), std::regex(R"(\\-)"), "-");
  const std::string readme = read_source("README.md");
  ASSERT_FALSE(manual.empty());
  ASSERT_FALSE(readme.empty());

  const std::regex option(R"(--[a-z][a-z-]*[a-z])");
  const std::regex variable(R"(FOLVANTA_[A-Z_]*[A-Z])");
  const std::set<std::string> options = matches(help, option);
  const std::set<std::string> variables = matches(help, variable);
  EXPECT_EQ(options.size(), 8u);  // --help, --version and the six settings
  EXPECT_EQ(variables.size(), 4u);
  EXPECT_EQ(matches(manual, option), options);
  EXPECT_EQ(matches(manual, variable), variables);
  for (const std::string& name : options) EXPECT_NE(readme.find("`" + name), readme.npos) << name;
  for (const std::string& name : variables) EXPECT_NE(readme.find(name), readme.npos) << name;

  for (const std::string key : {"site", "ca_file", "download_dir", "proxy", "prefetch"}) {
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

}  // namespace
}  // namespace folvanta
