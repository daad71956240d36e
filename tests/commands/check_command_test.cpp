// `folvanta check` against a small site: what it says of each page and key, and its exit status.
#include "commands/check_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "settings/layout_file.h"
#include "support/fixture_site.h"
#include "support/https_fixture.h"
#include "support/temporary_folder.h"

namespace folvanta::testing {
namespace {

class Check : public ::testing::Test {
 protected:
  void SetUp() override { serve_fixture_site(server); }

  // Runs the check with `layout`, keeping what it wrote.
  int check(const site_layout& layout, check_request request = {}) {
    run_settings settings;
    settings.site.origin = server.origin();
    settings.site.ca_certificates = server.ca_certificates();
    settings.layout = layout;
    settings.check = std::move(request);
    out.str("");
    err.str("");
    return static_cast<int>(run_check(settings, out, err));
  }
  // The lines it wrote whose second field is `key`, or that start with "page\t" + `kind`.
  std::vector<std::string> lines_about(const std::string& field) const {
    std::vector<std::string> found;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
      const std::size_t tab = line.find('\t');
      if (tab != line.npos && line.substr(tab + 1).starts_with(field + "\t")) found.push_back(line);
    }
    return found;
  }

  https_fixture server;
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(Check, EveryKeyFindsSomethingOnASiteThatFits) {
  EXPECT_EQ(check(built_in_layout()), 0) << out.str();
  EXPECT_EQ(lines_about("home"),
            std::vector<std::string>{"page\thome\t" + server.origin() + "/\t200"});
  EXPECT_EQ(
      lines_about("home.category_titles"),
      std::vector<std::string>{"ok\thome.category_titles\t2"});  // the last title is no category
  EXPECT_TRUE(out.str().ends_with("summary\t26 ok, 0 missing, 0 blocked, 0 failed\n")) << out.str();
  // One request for each page kind, in order.
  std::vector<std::string> targets = server.targets();
  EXPECT_EQ(targets.size(), 7u);
}

TEST_F(Check, AKeyThatNoLongerFitsIsMissingAndWins) {
  site_layout changed = built_in_layout();
  changed.book_size = "string(.//p[@class='size'])";
  server.serve("/map.html", {.status = 503});
  EXPECT_EQ(check(changed), 4) << out.str();
  EXPECT_EQ(lines_about("book.size"), std::vector<std::string>{"missing\tbook.size\t0"});
  EXPECT_EQ(lines_about("latest.books"), std::vector<std::string>{"blocked\tlatest.books\t0"});
}

TEST_F(Check, APageThatFailedOrWasBlockedIsNeverMissing) {
  struct failing_case {
    const char* name;
    fixture_response response;
    const char* status;
    const char* verdict;
  };
  const failing_case cases[] = {
      {"not found", {.status = 404}, "failed: HTTP 404", "failed"},
      {"too many requests", {.status = 429}, "blocked: HTTP 429", "blocked"},
      {"forbidden", {.status = 403}, "blocked: HTTP 403", "blocked"},
  };
  for (const auto& c : cases) {
    server.serve("/post/1.html", c.response);
    EXPECT_EQ(check(built_in_layout()), 3) << c.name << out.str();
    EXPECT_EQ(lines_about("book"), std::vector<std::string>{"page\tbook\t" + server.origin() +
                                                            "/post/1.html\t" + c.status})
        << c.name;
    EXPECT_EQ(lines_about("book.title"),
              std::vector<std::string>{std::string(c.verdict) + "\tbook.title\t0"})
        << c.name;
    // The download page cannot be reached from a book page that did not load.
    EXPECT_EQ(lines_about("downloads.entries"),
              std::vector<std::string>{"failed\tdownloads.entries\t0"})
        << c.name;
  }
}

TEST_F(Check, APageWithABlockedMarkerIsBlocked) {
  site_layout layout = built_in_layout();
  layout.check_blocked_markers = {"请稍候，正在验证"};
  server.serve_page("/map.html", "<p>请稍候，正在验证您的浏览器</p>");
  EXPECT_EQ(check(layout), 3) << out.str();
  EXPECT_EQ(lines_about("latest.books"), std::vector<std::string>{"blocked\tlatest.books\t0"});
}

TEST_F(Check, SavedPagesAreCheckedOfflineAsTheyWereLive) {
  temporary_folder folder;
  const std::string pages = folder.path().string();
  ASSERT_EQ(check(built_in_layout(), {.save_pages = pages}), 0) << out.str();
  const std::string live = out.str();
  for (const char* kind :
       {"home", "listing-1", "listing-2", "latest", "search", "book", "downloads"}) {
    EXPECT_TRUE(std::filesystem::exists(folder.path() / (std::string(kind) + ".html"))) << kind;
  }
  const std::size_t requests = server.targets().size();

  EXPECT_EQ(check(built_in_layout(), {.pages = pages}), 0) << out.str();
  EXPECT_EQ(server.targets().size(), requests);  // nothing fetched
  EXPECT_EQ(lines_about("book.size"), std::vector<std::string>{"ok\tbook.size\t1"});
  std::filesystem::remove(folder.path() / "book.html");
  EXPECT_EQ(check(built_in_layout(), {.pages = pages}), 3) << out.str();
  EXPECT_EQ(lines_about("book.title"), std::vector<std::string>{"failed\tbook.title\t0"});
}

// A page's text can hold line and field breaks; each stays inside its field, so no page can write a
// line of its own, such as a summary.
TEST_F(Check, APageCannotForgeALine) {
  const std::string forged = "/post/1.html\nok\thome.books\t999\nsummary\t25 ok\u2028x\rsummary\t";
  server.serve_page("/",
                    R"(<div class="wrap"><div class="mlist"><div class="title"><strong>玄幻</strong>
<a href="/sort/a">更多</a></div><div class="box"><ul><li><a href=")" +
                        forged + R"(">书</a></li></ul></div></div></div>)");
  check(built_in_layout());
  std::istringstream lines(out.str());
  std::size_t summaries = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("summary")) ++summaries;
    const auto fields = std::count(line.begin(), line.end(), '\t');
    EXPECT_TRUE(line.starts_with("page\t")    ? fields == 3
                : line.starts_with("summary") ? fields == 1
                                              : fields == 2)
        << line;
    EXPECT_EQ(line.find('\r'), line.npos) << line;
    EXPECT_EQ(line.find("\u2028"), line.npos) << line;
  }
  EXPECT_EQ(summaries, 1u) << out.str();
}

// A title longer than any real one is searched by its first 100 characters, not sent whole.
TEST_F(Check, AnOverlongTitleIsSearchedByItsStart) {
  std::string title;
  for (int i = 0; i < 5000; ++i) title += "长";
  server.serve_page("/",
                    R"(<div class="wrap"><div class="mlist"><div class="title"><strong>玄幻</strong>
<a href="/sort/a">更多</a></div><div class="box"><ul><li><a href="/post/1.html">)" +
                        title + R"(</a></li></ul></div></div></div>)");
  check(built_in_layout());
  const std::vector<std::string> targets = server.targets();
  const auto search = std::find_if(targets.begin(), targets.end(), [](const std::string& target) {
    return target.find("%e9%95%bf") != target.npos || target.find("%E9%95%BF") != target.npos;
  });
  ASSERT_NE(search, targets.end()) << out.str();
  std::string lower = *search;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t characters = 0;
  for (std::size_t at = lower.find("%e9%95%bf"); at != lower.npos;
       at = lower.find("%e9%95%bf", at + 1)) {
    ++characters;
  }
  EXPECT_EQ(characters, 100u) << *search;
}

// --save-pages makes each page's file anew and never writes through a link planted at its name; a
// page it cannot write is said on standard error and fails the run.
TEST_F(Check, SavedPagesNeverGoThroughALinkAndAFailedWriteFailsTheRun) {
  temporary_folder folder;
  const std::filesystem::path victim = folder.path() / "victim.txt";
  std::ofstream(victim) << "mine";
  const std::filesystem::path pages = folder.path() / "pages";
  std::filesystem::create_directory(pages);
  std::filesystem::create_symlink(victim, pages / "home.html");
  EXPECT_EQ(check(built_in_layout(), {.save_pages = pages.string()}), 0) << err.str();
  std::ifstream kept(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
  EXPECT_FALSE(std::filesystem::is_symlink(pages / "home.html"));
  EXPECT_GT(std::filesystem::file_size(pages / "home.html"), 0u);

  std::filesystem::remove(pages / "book.html");
  std::filesystem::create_directories(pages / "book.html" / "in the way");
  EXPECT_EQ(check(built_in_layout(), {.save_pages = pages.string()}), 1);
  EXPECT_TRUE(err.str().starts_with("folvanta: " + (pages / "book.html").string() + ": "))
      << err.str();
  EXPECT_TRUE(out.str().ends_with("summary\t26 ok, 0 missing, 0 blocked, 0 failed\n"));
}

// --pages reads each page as a regular file no larger than a fetched page may be: a FIFO neither
// hangs the run nor a device exhausts its memory; each is a page that failed.
TEST_F(Check, SavedPagesThatAreNoRegularFilesFail) {
  temporary_folder folder;
  ASSERT_EQ(check(built_in_layout(), {.save_pages = folder.path().string()}), 0);
  std::filesystem::remove(folder.path() / "book.html");
  ASSERT_EQ(mkfifo((folder.path() / "book.html").c_str(), 0600), 0);
  std::filesystem::remove(folder.path() / "latest.html");
  std::filesystem::create_symlink("/dev/zero", folder.path() / "latest.html");
  EXPECT_EQ(check(built_in_layout(), {.pages = folder.path().string()}), 3) << out.str();
  EXPECT_EQ(lines_about("book.title"), std::vector<std::string>{"failed\tbook.title\t0"});
  EXPECT_EQ(lines_about("latest.books"), std::vector<std::string>{"failed\tlatest.books\t0"});
}

}  // namespace
}  // namespace folvanta::testing
