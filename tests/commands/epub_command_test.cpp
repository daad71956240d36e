/*
 * Runs the epub command inside the test process and checks its exit status, its two output streams
 * and the EPUB it leaves in a scratch folder. Tests call it through run, which captures the
 * streams as strings, and look up metadata in the package document that opf_of takes out of the
 * finished book. The interrupt test forks instead, because a signal needs a process of its own to
 * end. Another test compares the option names in the help text with those in the manual page and
 * the README.
 */
#include "commands/epub_command.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../ebook/ebook_test_support.h"
#include "platform/interrupt.h"

namespace folvanta {
namespace {

using ebook::testing::read_zip;
using ebook::testing::scratch_folder;
using ebook::testing::write_file;

struct command_run {
  int status;
  std::string out;
  std::string err;
};

// The arguments start after the words "folvanta epub", so the first one is normally the text file.
command_run run(std::vector<std::string> arguments) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_epub_command(arguments, out, err);
  return {status, out.str(), err.str()};
}

// A book without the entry gives an empty string, so a find in it returns npos and the caller's
// check fails with a plain message.
std::string opf_of(const std::filesystem::path& book) {
  for (const auto& entry : read_zip(book)) {
    if (entry.name == "OEBPS/content.opf") return entry.data;
  }
  return {};
}

TEST(EpubCommand, WritesTheBookBesideTheTextTitledByItsFileName) {
  scratch_folder folder;
  const auto text = folder.path() / "山外青山.txt";
  // Numbers 1, 2 and 4 make three chapters with a hole at 3. The hole is a notice on standard
  // error and leaves the status at 0.
  write_file(text, "第1章 出山\n正文。\n第2章 下山\n正文。\n第4章 入城\n正文。\n");
  const command_run result = run({text.string()});
  EXPECT_EQ(result.status, 0);
  const auto book = folder.path() / "山外青山.epub";
  EXPECT_EQ(result.out, "已生成 EPUB: " + book.string() + " (3 章)\n");
  EXPECT_EQ(result.err, "第 3 章 缺失\n");
  EXPECT_NE(opf_of(book).find("<dc:title>山外青山</dc:title>"), std::string::npos);
}

TEST(EpubCommand, TakesTheTitleAuthorDescriptionAndOutputItIsGiven) {
  scratch_folder folder;
  const auto text = folder.path() / "book.txt";
  write_file(text, "第一章 出山\n正文。\n");
  const auto book = folder.path() / "out.epub";
  // The title differs from the file name "book", so a title taken from the file name would not
  // pass. The last check makes sure that -o replaces the default path beside the text instead of
  // adding a second book.
  const command_run result = run({text.string(), "--title", "山外青山", "--author", "无名氏",
                                  "--description", "少年出山。", "-o", book.string()});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string opf = opf_of(book);
  EXPECT_NE(opf.find("<dc:title>山外青山</dc:title>"), std::string::npos);
  EXPECT_NE(opf.find("<dc:creator>无名氏</dc:creator>"), std::string::npos);
  EXPECT_NE(opf.find("<dc:description>少年出山。</dc:description>"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "book.epub"));
}

TEST(EpubCommand, WritesIntoAFolderGivenAsTheOutput) {
  scratch_folder folder;
  const auto text = folder.path() / "book.txt";
  write_file(text, "第一章 出山\n正文。\n");
  std::filesystem::create_directory(folder.path() / "books");
  // The folder has to exist before the run; the book inside it then takes its name from book.txt.
  EXPECT_EQ(run({text.string(), "-o", (folder.path() / "books").string()}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "books" / "book.epub"));
}

TEST(EpubCommand, FailsWithOneLineWhenTheBookCannotBeMade) {
  scratch_folder folder;
  const auto missing = folder.path() / "missing.txt";
  command_run result = run({missing.string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "folvanta epub: 无法读取 " + missing.string() + ": No such file or directory\n");

  const auto empty = folder.path() / "empty.txt";
  // This file opens and reads normally but holds nothing except line breaks, so it fails for its
  // content, again with status 1, and must leave no empty book behind.
  write_file(empty, "\n\n");
  result = run({empty.string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "folvanta epub: 文件中没有文字, 无法生成 EPUB\n");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "empty.epub"));
}

TEST(EpubCommand, RefusesACommandLineItCannotUse) {
  // No file, an unknown option, and an option lacking its value. Status 2 keeps misuse apart from
  // the status 1 of a failed conversion. No a.txt is ever created, so the refusal has to come
  // before the file is opened.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{}, {"a.txt", "--colour"}, {"a.txt", "--title"}}) {
    const command_run result = run(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("folvanta epub: ")) << result.err;
    EXPECT_TRUE(result.err.ends_with("Try 'folvanta epub --help' for more information.\n"))
        << result.err;
  }
}

// Group 1 takes the character before an option and group 2 the option itself. Since that character
// may be neither a lower-case letter nor a hyphen, "--title" does not also yield "-t", and
// "well-known" yields nothing. The word boundary keeps "-output" from counting as "-o".
std::set<std::string> options_in(const std::string& text) {
  std::set<std::string> found;
  const std::regex option(R"((^|[^a-z-])(--[a-z][a-z-]*[a-z]|-[a-z])\b)");
  for (auto match = std::sregex_iterator(text.begin(), text.end(), option);
       match != std::sregex_iterator(); ++match) {
    found.insert((*match)[2]);
  }
  return found;
}

// FOLVANTA_SOURCE_DIR comes from the build, which makes the lookup independent of the folder the
// tests are started in.
std::string read_source(const char* name) {
  return ebook::testing::read_file(std::filesystem::path(FOLVANTA_SOURCE_DIR) / name);
}

TEST(EpubCommand, HelpManualPageAndReadmeNameTheSameOptions) {
  const std::string help = run({"--help"}).out;
  // The manual page source writes a hyphen as a backslash and a hyphen; both become a plain hyphen
  // here so that "--title" can be searched for as it is typed.
  const std::string page =
      std::regex_replace(read_source("doc/folvanta.1"), std::regex(R"(\\-)"), "-");
  const std::size_t section = page.find("\n.SH CONVERTING TO EPUB\n");
  ASSERT_NE(section, std::string::npos);
  // The section runs to the next .SH heading. If it is the last one, the inner find gives npos,
  // and the huge length that results is cut by substr to the end of the page.
  const std::string manual = page.substr(section, page.find("\n.SH ", section + 1) - section);
  const std::string readme = read_source("README.md");

  const std::set<std::string> options = options_in(help);
  // The comparison is exact, so an option added to or dropped from the help text fails here until
  // this set, and with it the list below, is brought up to date.
  EXPECT_EQ(options, (std::set<std::string>{"-h", "--help", "--title", "--author", "--description",
                                            "-o", "--output", "--chinese", "--split", "--cover",
                                            "--report", "--json"}));
  for (const std::string name : {"--title", "--author", "--description", "-o", "--chinese",
                                 "--split", "--cover", "--report", "--json"}) {
    EXPECT_NE(manual.find(name), std::string::npos) << name;
    EXPECT_NE(readme.find(name + " "), std::string::npos) << name;
  }
  EXPECT_NE(readme.find("folvanta epub FILE"), std::string::npos);
}

TEST(EpubCommand, PrintsItsReportAsJsonOnStandardOutput) {
  scratch_folder folder;
  const auto text = folder.path() / "book.txt";
  write_file(text,
             "第1章 出山\n正文。\n第2章 下山\n正文正文。\n第2章 又下山\n正文。\n第5章 入城\n"
             "正文正文正文。\n");
  const command_run result = run({text.string(), "--json"});
  ASSERT_EQ(result.status, 0) << result.err;
  const nlohmann::json report = nlohmann::json::parse(result.out);
  // Chapters 1, 2, 2, 5 give the repeat 2 and the gaps 3 and 4. The bodies hold 3, 5, 3 and 7
  // characters; of the two with 3, the first is named shortest. The headings without their spaces
  // hold 5, 5, 6 and 5, so the ledger comes to 21 + 18 = 39, line breaks and spaces left out.
  const nlohmann::json expected = {{"epubs", {(folder.path() / "book.epub").string()}},
                                   {"rule", "第N章"},
                                   {"chapters", 4},
                                   {"volumes", 0},
                                   {"gaps", {3, 4}},
                                   {"repeats", {2}},
                                   {"longest", {{"title", "第5章 入城"}, {"characters", 7}}},
                                   {"shortest", {{"title", "第1章 出山"}, {"characters", 3}}},
                                   {"ledger", {{"read", 39}, {"written", 39}, {"balanced", true}}}};
  EXPECT_EQ(report, expected) << result.out;
  EXPECT_EQ(result.err, "第 2 章 重复\n第 3-4 章 缺失\n");

  // The first run's book.epub is still in the folder, and this run succeeds all the same.
  const command_run reported = run({text.string(), "--report"});
  EXPECT_EQ(reported.status, 0);
  EXPECT_NE(reported.err.find("标题规则: 第N章\n章节: 4 章, 0 卷\n"), std::string::npos)
      << reported.err;
  EXPECT_NE(reported.err.find("文字: 读入 39 字, 写入 39 字, 一致"), std::string::npos);
}

TEST(EpubCommand, RefusesAConversionOrSplitItDoesNotKnow) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"a.txt", "--chinese", "s2x"}, {"a.txt", "--split", "0"}, {"a.txt", "--split", "vol"}}) {
    const command_run result = run(arguments);
    EXPECT_EQ(result.status, 2) << arguments[2];
    EXPECT_TRUE(result.err.ends_with("Try 'folvanta epub --help' for more information.\n"));
  }
}

// Ctrl+C in the middle of writing: exit 130, and nothing but the text in its folder. The
// conversion runs in a child with the program's own signal handling; the signal goes once the
// EPUB's temporary file has appeared.
TEST(EpubCommand, StopsOnCtrlCLeavingNothingBehind) {
  scratch_folder folder;
  const auto text = folder.path() / "book.txt";
  // The size keeps the child busy writing long enough for the loop below to see the temporary file
  // and send the signal.
  write_file(text, ebook::testing::sample_novel(6000, 40));  // about 30 MB
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::interrupt_handling interrupts;
    std::ostringstream out;
    std::ostringstream err;
    // _exit ends the child at once: the destructors of objects copied from the parent, folder
    // among them, do not run, and the child never goes on to the remaining tests.
    _exit(run_epub_command(std::vector<std::string>{text.string()}, out, err));
  }
  bool writing = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!writing && std::chrono::steady_clock::now() < deadline) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      writing = writing || entry.path().filename().string().ends_with(".part");
    }
    if (!writing) usleep(500);
  }
  // A failed EXPECT carries on, so the child is still signalled and waited for when the temporary
  // file did not show up in 30 seconds.
  EXPECT_TRUE(writing);
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  // A process killed by SIGINT would not count as exited, though a shell shows 130 for it as well.
  // The command has to return the 130 itself, after its cleanup.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"book.txt"});
}

TEST(EpubCommand, ExplainsItselfOnHelp) {
  const command_run result = run({"--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("folvanta epub"), std::string::npos);
  EXPECT_NE(result.out.find("--title"), std::string::npos);
  EXPECT_NE(result.out.find("Windows build leaves this command out"), std::string::npos);
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace folvanta
