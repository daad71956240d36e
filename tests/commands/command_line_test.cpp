// How the command line names a command: settings before or after it, words taken as words.
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "settings/run_settings.h"

namespace folvanta {
namespace {

// Puts the program's name in front, as in a real argument vector, and parses with two callbacks
// that supply nothing: one has no value for any name, the other returns an empty file_read. What a
// test sees therefore comes from its arguments and the defaults given here.
std::variant<run_settings, early_exit> parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "folvanta");
  return parse_run_settings(
      arguments, [](const std::string&) { return std::nullopt; },
      [](const std::string&, std::size_t) { return file_read{}; },
      {"https://built.example", "", "1.0"}, command_syntaxes());
}

TEST(CommandLine, SettingsAndJsonGoBeforeOrAfterTheCommandAndWordsStayWords) {
  struct command_case {
    std::vector<const char*> arguments;
    std::string name;
    std::vector<std::string> words;
    bool json;
    std::int64_t page;
    std::string origin;
  };
  // The words after "search" include names of other commands, such as "book", "get" and "list",
  // which must stay words. The "--" lets "-x" through as a word instead of an option. No arguments
  // at all is valid too and gives an empty command name.
  const command_case cases[] = {
      {{"search", "the", "book", "of", "x"}, "search", {"the", "book", "of", "x"}, false, 1, ""},
      {{"search", "get", "list", "--json"}, "search", {"get", "list"}, true, 1, ""},
      {{"--json", "search", "--", "book", "-x"}, "search", {"book", "-x"}, true, 1, ""},
      {{"search", "星辰", "--page", "3", "--site", "https://a.example"},
       "search",
       {"星辰"},
       false,
       3,
       "https://a.example"},
      {{"--site", "https://a.example", "book", "/post/1.html"},
       "book",
       {"/post/1.html"},
       false,
       1,
       "https://a.example"},
      {{"list", "search"}, "list", {"search"}, false, 1, ""},
      {{"categories", "--json"}, "categories", {}, true, 1, ""},
      {{}, "", {}, false, 1, ""},
  };
  for (const command_case& c : cases) {
    const auto parsed = parse(c.arguments);
    // The message is evaluated only when the assertion fails, that is when the variant holds an
    // early_exit, so std::get does not throw on a good parse.
    ASSERT_TRUE(std::holds_alternative<run_settings>(parsed)) << std::get<early_exit>(parsed).text;
    const run_settings& settings = std::get<run_settings>(parsed);
    EXPECT_EQ(settings.command.name, c.name);
    EXPECT_EQ(settings.command.words, c.words);
    EXPECT_EQ(settings.command.json, c.json);
    EXPECT_EQ(settings.command.page, c.page);
    // An empty origin in the table means that the case names no site, and the origin is then left
    // unchecked.
    if (!c.origin.empty()) {
      EXPECT_EQ(settings.site.origin, c.origin);
    }
  }
}

TEST(CommandLine, BadUsageIsStatusTwo) {
  // In turn: an option without a command, a missing word for search and for book, a word too many,
  // a page below 1, a negative entry, a page that is no number, and an option that latest does not
  // take.
  const std::vector<std::vector<const char*>> cases = {
      {"--json"},
      {"search"},
      {"book"},
      {"book", "a", "b"},
      {"list", "0", "--page", "0"},
      {"get", "x", "--entry", "-1"},
      {"list", "0", "--page", "x"},
      {"latest", "--entry", "1"},
  };
  for (const auto& arguments : cases) {
    const auto parsed = parse(arguments);
    ASSERT_TRUE(std::holds_alternative<early_exit>(parsed)) << arguments[0];
    EXPECT_EQ(std::get<early_exit>(parsed).status, 2) << arguments[0];
  }
}

TEST(CommandLine, EveryCommandHasItsHelp) {
  for (const command_syntax& syntax : command_syntaxes()) {
    if (syntax.own_arguments) continue;  // its --help is among its own words, read below
    const auto parsed = parse({syntax.name, "--help"});
    ASSERT_TRUE(std::holds_alternative<early_exit>(parsed));
    const early_exit& help = std::get<early_exit>(parsed);
    EXPECT_EQ(help.status, 0);
    // The usage must show the command as it is typed, program name included, and the summary must
    // be the one in the table, so the two cannot drift apart.
    EXPECT_NE(help.text.find(std::string("folvanta ") + syntax.name), std::string::npos);
    EXPECT_NE(help.text.find(syntax.summary), std::string::npos);
  }
}

// A command that reads its own words gets them all, --help among them; the settings before its name
// are read first. The program's help names it.
TEST(CommandLine, TheConverterIsListedAndGetsItsOwnWords) {
  const auto help = parse({"--help"});
  ASSERT_TRUE(std::holds_alternative<early_exit>(help));
  EXPECT_NE(std::get<early_exit>(help).text.find("epub"), std::string::npos);

  const std::vector<std::vector<const char*>> given = {
      {"epub", "book.txt", "--title", "T", "--help"},
      {"--site", "https://a.example", "--no-prefetch", "epub", "book.txt", "--title", "T",
       "--help"},
  };
  for (const auto& arguments : given) {
    const auto parsed = parse(arguments);
    ASSERT_TRUE(std::holds_alternative<run_settings>(parsed)) << std::get<early_exit>(parsed).text;
    const run_settings& settings = std::get<run_settings>(parsed);
    EXPECT_EQ(settings.command.name, "epub");
    // The words start after "epub" itself. In the second case the site and --no-prefetch are
    // consumed before the name and must not show up here.
    EXPECT_EQ(settings.command.words,
              (std::vector<std::string>{"book.txt", "--title", "T", "--help"}));
  }
  // A setting before the name is still checked: the plain http origin ends the parse with status
  // 2, although the converter's own words are in order.
  const auto bad = parse({"--site", "http://a.example", "epub", "book.txt"});
  ASSERT_TRUE(std::holds_alternative<early_exit>(bad));
  EXPECT_EQ(std::get<early_exit>(bad).status, 2);
}

}  // namespace
}  // namespace folvanta
