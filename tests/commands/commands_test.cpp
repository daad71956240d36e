// The commands for scripts against a real HTTPS server on 127.0.0.1: what they print, as lines and
// as JSON, and the exit status of every kind of failure.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/command_table.h"
#include "commands/commands.h"
#include "model/live_site.h"
#include "settings/layout_file.h"
#include "support/fixture_site.h"
#include "support/https_fixture.h"
#include "support/temporary_folder.h"

namespace folvanta {
namespace {

using testing::fixture_file;
using testing::fixture_response;
using testing::https_fixture;

// What one run left behind. document() parses standard output afresh on each call and throws when
// it is not JSON, so a command that printed nothing fails the test there.
struct command_outcome {
  exit_status status;
  std::string out;
  std::string err;
  nlohmann::json document() const { return nlohmann::json::parse(out); }
};

// Runs commands in-process against the fixture site. Each test gets its own server, client, site
// and folder, while the runs within one test share them, so a file or part saved by one run is
// there for the next.
class Commands : public ::testing::Test {
 protected:
  Commands() { testing::serve_fixture_site(server); }

  // Static because it is called while the client member is still being initialised; it needs
  // nothing of the fixture but the server passed in.
  static site_settings settings_for(const https_fixture& server) {
    site_settings settings;
    settings.origin = server.origin();
    settings.ca_certificates = server.ca_certificates();
    settings.prefetch = false;
    return settings;
  }

  command_outcome run(const std::string& name, std::vector<std::string> words = {},
                      bool json = false, std::int64_t page = 1, std::int64_t entry = 0) {
    const command_request request{name, std::move(words), page, entry, json};
    std::ostringstream out;
    std::ostringstream err;
    command_context context{site, client.settings(), folder.path().string(), request, out, err,
                            false};
    // Copied at each run, so a test can change the pace member between two runs and the next one
    // uses the new value.
    context.pace = pace;
    const exit_status status = run_command(context);
    return {status, out.str(), err.str()};
  }

  std::string address(const std::string& path) const { return server.origin() + path; }

  // The order of these members matters: the client's settings are read from the running server,
  // and the site holds on to the client, so each must be built after, and destroyed before, the
  // one above it.
  https_fixture server;
  site_client client{settings_for(server)};
  live_site site{client, built_in_layout()};
  testing::temporary_folder folder;
  pace_settings pace{};
};

TEST_F(Commands, HumanLinesEndInTheAbsoluteLink) {
  const std::string book = address("/post/1.html");
  struct line_case {
    const char* command;
    std::vector<std::string> words;
    std::string expected;
  };
  // The table also covers the ways to name a thing. A list is asked for by category number or by
  // address, and number 1 is the latest list. Downloads are reached from the book's page or
  // straight from the download page, with the same output.
  const line_case cases[] = {
      {"categories",
       {},
       "0  玄幻  " + address("/sort/a") + "\n    0  第一本  " + book +
           "\n1  最新  map.html (latest)\n"},
      {"latest", {}, "0  最新  " + book + "\n"},
      {"list", {"0"}, "0  列表  " + book + "\n"},
      {"list", {address("/sort/a")}, "0  列表  " + book + "\n"},
      {"list", {"1"}, "0  最新  " + book + "\n"},
      {"search", {"列表", "book"}, "0  列表  " + book + "\n"},
      {"book",
       {"/post/1.html"},
       "title        第一本\nsize         3 MB\ndescription  描述\ndownloads    " +
           address("/download/1.html") + "\nlink         " + book + "\n"},
      {"downloads", {"/post/1.html"}, "0  ['全集']  " + address("/files/1.txt") + "\n"},
      {"downloads",
       {address("/download/1.html")},
       "0  ['全集']  " + address("/files/1.txt") + "\n"},
  };
  for (const line_case& c : cases) {
    const command_outcome outcome = run(c.command, c.words);
    EXPECT_EQ(outcome.status, exit_status::success) << c.command << outcome.err;
    EXPECT_EQ(outcome.out, c.expected) << c.command;
    EXPECT_EQ(outcome.err, "") << c.command;
  }
}

TEST_F(Commands, JsonHoldsTheFixedFields) {
  const std::string book = address("/post/1.html");
  // In nlohmann's brace syntax a list of pairs that start with a string becomes an object, and the
  // extra outer braces make an array of one such object.
  const nlohmann::json books = {{{"title", "列表"}, {"link", book}}};
  EXPECT_EQ(run("categories", {}, true).document(), nlohmann::json::parse(R"({"categories": [
              {"number": 0, "title": "玄幻", "more": ")" + address("/sort/a") +
                                                                          R"(",
               "latest": false, "books": [{"title": "第一本", "link": ")" +
                                                                          book + R"("}]},
              {"number": 1, "title": "最新", "more": "map.html", "latest": true, "books": []}]})"));
  EXPECT_EQ(run("latest", {}, true).document(),
            (nlohmann::json{{"books", {{{"title", "最新"}, {"link", book}}}}}));
  // Category 1 is the latest list, so the document equals that of the latest command and has no
  // "page" field, unlike an ordinary category or a search.
  EXPECT_EQ(run("list", {"1"}, true).document(),
            (nlohmann::json{{"books", {{{"title", "最新"}, {"link", book}}}}}));
  EXPECT_EQ(run("list", {"0"}, true, 2).document(),
            (nlohmann::json{{"page", 2}, {"books", books}}));
  EXPECT_EQ(run("search", {"列表"}, true).document(),
            (nlohmann::json{{"page", 1}, {"books", books}}));
  EXPECT_EQ(run("book", {"/post/1.html"}, true).document(),
            (nlohmann::json{{"link", book},
                            {"title", "第一本"},
                            {"size", "3 MB"},
                            {"description", {"描述"}},
                            {"downloads", address("/download/1.html")}}));
  // Asked by the book's address, the command reports the download page it went on to as "link".
  // The label is an array of strings here, where the human line shows it as ['全集'].
  EXPECT_EQ(
      run("downloads", {"/post/1.html"}, true).document(),
      (nlohmann::json{{"link", address("/download/1.html")},
                      {"entries", {{{"label", {"全集"}}, {"link", address("/files/1.txt")}}}}}));
}

TEST_F(Commands, MissingOptionalFieldsAreNullAndTextIsNeutralised) {
  server.serve_page("/post/2.html", "<h1>无\u202e描述\u009b2J</h1>");
  server.serve_page("/download/2.html",
                    R"(<div class="panel"><div class="panel-body"><span class="downfile">)"
                    R"(<a>无链接</a></span></div></div>)");
  const command_outcome book = run("book", {"/post/2.html"}, true);
  EXPECT_EQ(book.status, exit_status::success);
  EXPECT_EQ(book.document()["title"], "无\uFFFD描述\uFFFD2J");
  // A missing description is an empty array because the field is a list; the missing downloads
  // link, a single value, is null.
  EXPECT_EQ(book.document()["description"], nlohmann::json::array());
  EXPECT_TRUE(book.document()["downloads"].is_null());
  const command_outcome entries = run("downloads", {"/download/2.html"}, true);
  EXPECT_EQ(entries.status, exit_status::success);
  // The anchor has no href, yet its entry is still listed, with a null link.
  EXPECT_TRUE(entries.document()["entries"][0]["link"].is_null());
}

// One long title pads no other line, a break inside a cell forges no line or field, and a link
// is shown as the address it is fetched at (tabs and line feeds dropped by the URL parser).
TEST_F(Commands, EachBookIsOneLineWithCappedPaddingAndTheFetchedLink) {
  std::string long_title;
  for (int i = 0; i < 1000; ++i) long_title += "长";
  server.serve_page("/map.html", R"(<div class="wrap"><div id="content"><ul>)"
                                 R"(<li><a href="/post/1.html">)" +
                                     long_title +
                                     "</a></li>"
                                     R"(<li><a href="/post/1.html">短</a></li>)"
                                     "<li><a href=\"/post/2.html\nok\tx\">a\nb\u2029c</a></li>"
                                     "</ul></div></div>");
  const std::string fetched = address("/post/2.htmlokx");
  // The link column is set by "a b c", 5 columns wide plus two blanks. "短" takes 2 columns, so it
  // gets 3 blanks of padding and the same two. The long title takes 2000 columns and is followed
  // by just two blanks, without pushing the other lines out.
  EXPECT_EQ(run("latest").out, "0  " + long_title + "  " + address("/post/1.html") +
                                   "\n1  短     " + address("/post/1.html") + "\n2  a b c  " +
                                   fetched + "\n");
  EXPECT_EQ(run("latest", {}, true).document()["books"][2]["link"], fetched);
}

TEST_F(Commands, EveryFailureHasItsOwnExitStatus) {
  server.serve("/post/403.html", fixture_response{.status = 403});
  server.serve("/post/429.html", fixture_response{.status = 429});
  server.serve("/post/503.html", fixture_response{.status = 503});
  server.serve("/post/418.html", fixture_response{.status = 418});
  server.serve_page("/post/untitled.html", "<p>nothing here</p>");
  server.serve_page("/post/no-download.html", "<h1>书</h1>");
  server.serve_page("/download/odd.html",
                    R"html(<div class="panel"><div class="panel-body"><span class="downfile">)html"
                    R"html(<a href="javascript:void(0)">坏</a></span></div></div>)html");
  struct status_case {
    const char* command;
    std::vector<std::string> words;
    std::int64_t page;
    std::int64_t entry;
    exit_status expected;
  };
  // The less obvious rows: the fixture has categories 0 and 1, so 7 is not found; the latest list
  // has no page 2, which is bad usage; the book offers only entry 0, so entry 1 is not found; and
  // a javascript link exists but cannot be fetched, which is a plain failure.
  const status_case cases[] = {
      {"book", {"/post/403.html"}, 1, 0, exit_status::unreachable},
      {"book", {"/post/429.html"}, 1, 0, exit_status::unreachable},
      {"book", {"/post/503.html"}, 1, 0, exit_status::unreachable},
      {"book", {"/post/418.html"}, 1, 0, exit_status::failure},
      {"book", {"/post/404.html"}, 1, 0, exit_status::not_found},
      {"book", {"/post/untitled.html"}, 1, 0, exit_status::layout_mismatch},
      {"downloads", {"/download/404.html"}, 1, 0, exit_status::not_found},
      {"list", {"7"}, 1, 0, exit_status::not_found},
      {"list", {"1"}, 2, 0, exit_status::bad_usage},
      {"get", {"/post/1.html"}, 1, 1, exit_status::not_found},
      {"get", {"/post/no-download.html"}, 1, 0, exit_status::not_found},
      {"get", {"/download/odd.html"}, 1, 0, exit_status::failure},
      {"get", {"/post/1.html"}, 1, 0, exit_status::not_found},  // the file is not served
  };
  for (const status_case& c : cases) {
    const command_outcome outcome = run(c.command, c.words, false, c.page, c.entry);
    EXPECT_EQ(outcome.status, c.expected) << c.command << " " << c.words[0];
    EXPECT_EQ(outcome.out, "") << c.command << " " << c.words[0];
    EXPECT_TRUE(outcome.err.starts_with("folvanta: ")) << outcome.err;
    // The first line feed must be the last character, so the message is exactly one line. Empty
    // text would pass this check, as both sides would be npos; the prefix check above rules that
    // out.
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
  }

  // Replaced only after the table has run, because its list rows name categories of the original
  // home page by number.
  server.serve_page("/", "<p>changed</p>");
  EXPECT_EQ(run("categories").status, exit_status::layout_mismatch);
  server.serve_page("/index.php", "");
  // A search without results prints an empty list, whereas a home page without categories counts
  // as a layout mismatch.
  EXPECT_EQ(run("search", {"无"}, true).document(),
            (nlohmann::json{{"page", 1}, {"books", nlohmann::json::array()}}));
}

TEST(CommandStatus, FetchFailuresMapToTheTable) {
  struct map_case {
    fetch_failure failure;
    exit_status expected;
  };
  // For http_status the number decides: 500 is unreachable and 404 is not found, while 410 falls
  // to the general failure. The other kinds carry status 0, so the label printed below does not
  // tell them apart.
  const map_case cases[] = {
      {{failure_kind::cancelled, 0, {}}, exit_status::interrupted},
      {{failure_kind::no_response, 0, "TLS"}, exit_status::unreachable},
      {{failure_kind::deadline, 0, {}}, exit_status::unreachable},
      {{failure_kind::http_status, 500, {}}, exit_status::unreachable},
      {{failure_kind::http_status, 404, {}}, exit_status::not_found},
      {{failure_kind::http_status, 410, {}}, exit_status::failure},
      {{failure_kind::bad_address, 0, {}}, exit_status::failure},
  };
  for (const map_case& c : cases) EXPECT_EQ(status_of(c.failure), c.expected) << c.failure.status;
}

TEST(CommandStatus, NoResponseIsStatusThree) {
  site_settings settings;
  // Port 1 on the loopback address normally has no listener, so the connection is refused and no
  // fixture server is needed.
  settings.origin = "https://127.0.0.1:1";
  site_client client{settings};
  live_site site{client, built_in_layout()};
  const command_request request{"categories", {}, 1, 0, false};
  std::ostringstream out;
  std::ostringstream err;
  command_context context{site, client.settings(), "", request, out, err, false};
  EXPECT_EQ(run_command(context), exit_status::unreachable);
}

TEST_F(Commands, GetSavesAsTheMenusDoAndABreakLeavesAResumablePart) {
  const std::string content(3 * 1024 * 1024, 'x');
  // The transfer breaks once, after 1 of its 3 MiB, and later requests are served whole. The ETag
  // identifies the version of the file, so a resumed download can tell that it continues the same
  // one.
  server.serve_file(
      "/files/1.txt",
      fixture_file{
          .content = content, .headers = {{"ETag", "\"v1\""}}, .cut_at = 1024 * 1024, .cuts = 1});
  // With retries left, the first run could use up the single cut and finish by itself, and no part
  // would remain for the second run to resume.
  pace.retry.retries = 0;  // the break stays
  const command_outcome broken = run("get", {"/post/1.html"}, true);
  EXPECT_EQ(broken.status, exit_status::resumable_part) << broken.err;
  EXPECT_EQ(broken.out, "");

  const command_outcome resumed = run("get", {"/post/1.html"}, true);
  ASSERT_EQ(resumed.status, exit_status::success) << resumed.err;
  const nlohmann::json saved = resumed.document();
  // The count is the whole file, 3145728 bytes, and not just the 2 MiB that were still missing.
  EXPECT_EQ(saved["bytes"], content.size());
  EXPECT_EQ(saved["resumed"], true);
  const std::filesystem::path path = saved["path"].get<std::string>();
  EXPECT_EQ(path, folder.path() / "1.txt");
  EXPECT_EQ(std::filesystem::file_size(path), content.size());
  EXPECT_EQ(resumed.err, "");  // no terminal: no start line, no progress line
}

// The pipeline a script runs: the first link a search prints goes into get, which saves it.
TEST_F(Commands, TheFirstLinkOfASearchGoesIntoGet) {
  server.serve_file("/files/1.txt", fixture_file{.content = "全集的文字"});
  const command_outcome found = run("search", {"列表"}, true);
  const std::string link = found.document()["books"][0]["link"];
  const command_outcome saved = run("get", {link});
  ASSERT_EQ(saved.status, exit_status::success) << saved.err;
  // Standard output holds the saved path and nothing else, so a script can use the line as it is.
  EXPECT_EQ(saved.out, (folder.path() / "1.txt").string() + "\n");
  std::ifstream file(folder.path() / "1.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "全集的文字");
}

}  // namespace
}  // namespace folvanta

namespace folvanta {
namespace {

// A batch: one JSON object a line, read line by line, and the exit status its failures give.
TEST_F(Commands, ABatchPrintsJsonLinesAndEndsWithItsWorstFailure) {
  server.serve_file("/files/1.txt", fixture_file{.content = "书的内容"});
  server.serve("/post/503.html", fixture_response{.status = 503});
  server.serve_page("/download/odd.html",
                    R"html(<div class="panel"><div class="panel-body"><span class="downfile">)html"
                    R"html(<a href="javascript:void(0)">坏</a></span></div></div>)html");
  pace.retry.retries = 0;
  const std::filesystem::path list = folder.path() / "list.txt";
  // The comment and the blank line are skipped, and the blanks before the last link and the
  // carriage return after it are trimmed. Two links remain, which follow the one given as a word
  // and make three objects.
  std::ofstream(list) << "# books\n\n/download/odd.html\n  /post/404.html\r\n";
  // Built by hand because run() has no parameter for the list file; the pace has to be copied into
  // the context here as well.
  const command_request request{"get", {"/post/1.html"}, 1, 0, true, list.string()};
  std::ostringstream out;
  std::ostringstream err;
  command_context context{site, client.settings(), folder.path().string(), request, out, err,
                          false};
  context.pace = pace;
  EXPECT_EQ(run_command(context), exit_status::not_found);  // 5 ranks over 1

  std::istringstream lines(out.str());
  // ordered_json keeps the keys as they were printed, where plain json would sort them, and the
  // check of the key order below depends on that.
  std::vector<nlohmann::ordered_json> objects;
  for (std::string line; std::getline(lines, line);)
    objects.push_back(nlohmann::ordered_json::parse(line));
  ASSERT_EQ(objects.size(), 3u) << out.str();
  EXPECT_EQ(objects[0]["link"], "/post/1.html");
  EXPECT_EQ(objects[0]["status"], "saved");
  // Bytes, not characters: the four characters of the content take three bytes each in UTF-8.
  EXPECT_EQ(objects[0]["bytes"], 12);
  EXPECT_EQ(objects[0]["resumed"], false);
  EXPECT_TRUE(objects[0]["error"].is_null());
  EXPECT_FALSE(objects[0].contains("epub"));
  EXPECT_EQ(objects[1]["link"], "/download/odd.html");
  EXPECT_EQ(objects[1]["status"], "failed");
  EXPECT_TRUE(objects[1]["path"].is_null());
  EXPECT_TRUE(objects[1]["bytes"].is_null());
  EXPECT_EQ(objects[1]["error"]["kind"], "not_web");
  EXPECT_EQ(objects[1]["error"]["exit"], 1);
  EXPECT_EQ(objects[2]["link"], "/post/404.html");
  EXPECT_EQ(objects[2]["error"]["kind"], "http_status");
  EXPECT_EQ(objects[2]["error"]["exit"], 5);
  for (const auto& object : objects) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    // Saved and failed links have the same keys in the same order, with null where there is no
    // value, so a reader need not test for a key.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"link", "status", "path", "bytes", "resumed", "error"}));
  }

  // Human lines, in order; a site out of reach ranks over not found.
  const command_outcome mixed = run("get", {"/post/404.html", "/post/503.html", "/post/1.html"});
  EXPECT_EQ(mixed.status, exit_status::unreachable);
  // The batch above already saved 1.txt in this folder, so the new copy gets a number instead of
  // replacing it. The two failures before it do not stop the third link.
  EXPECT_EQ(mixed.out, (folder.path() / "1 (1).txt").string() + "\n");
  EXPECT_NE(mixed.err.find("404"), std::string::npos);
  EXPECT_NE(mixed.err.find("503"), std::string::npos);
  // Naming the same link twice is no error.
  EXPECT_EQ(run("get", {"/post/1.html", "/post/1.html"}).status, exit_status::success);
}

}  // namespace
}  // namespace folvanta
