// The library's commands through the real program against the sample site: books saved by `get`
// and recorded as a save records them, then `library`, `updates` on day 0 and on day 1 (when the
// serials have grown), `forget`, and the library turned off.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "library/library_store.h"
#include "site/site_client.h"
#include "support/child_process.h"
#include "support/http2_front.h"
#include "support/sample_site.h"
#include "support/temporary_folder.h"

namespace folvanta::testing {
namespace {

const std::string state_dir = FOLVANTA_E2E_STATE_DIR;
const std::string origin = FOLVANTA_E2E_ORIGIN;
const sample_site_place site_place{FOLVANTA_E2E_SAMPLE_SITE, state_dir, FOLVANTA_E2E_PORT};

using run_result = program_run;

// The program with `arguments` and the library in `home`.
run_result run(const temporary_folder& home, const std::vector<std::string>& arguments,
               const std::vector<std::string>& variables = {}) {
  return run_in_empty_home(home, FOLVANTA_E2E_PROGRAM, arguments, variables);
}

nlohmann::json run_json(const temporary_folder& home, std::vector<std::string> arguments) {
  arguments.push_back("--json");
  const run_result result = run(home, arguments);
  EXPECT_EQ(result.status, 0) << result.errors;
  return nlohmann::json::parse(result.output);
}

// Saves the book with `get`, then records the save as the save pipeline does: with what the book
// page, the download page and the file's headers said.
void save_and_record(const temporary_folder& home, const std::string& library,
                     const std::string& link) {
  const run_result got =
      run(home, {"get", link, "--download-dir", (home.path() / "books").string()});
  ASSERT_EQ(got.status, 0) << got.errors;
  const nlohmann::json book = run_json(home, {"book", link});
  const nlohmann::json downloads = run_json(home, {"downloads", link});
  saved_book save{.origin = origin,
                  .book_link = book["link"],
                  .downloads = downloads["link"],
                  .entry_label = downloads["entries"][0]["label"][0],
                  .file_link = downloads["entries"][0]["link"],
                  .title = book["title"],
                  .size_text = book["size"],
                  .path = got.output.substr(0, got.output.find('\n'))};
  site_client client({.origin = origin, .ca_certificates = file_contents(state_dir + "/ca.pem")});
  const file_check_request asked[] = {{.address = save.file_link}};
  const auto answers = client.check_files(asked);
  ASSERT_TRUE(answers[0].ok());
  save.etag = answers[0]->etag;
  save.last_modified = answers[0]->last_modified;
  auto store = library_store::open(library);
  ASSERT_TRUE(store) << store.failure().message;
  ASSERT_TRUE(store->record_save(save));
}

std::size_t line_count(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(LibraryEndToEnd, SavedBooksListedCheckedOnDayZeroAndDayOneThenForgotten) {
  std::filesystem::create_directories(state_dir);
  const temporary_folder home;
  const std::string library = (home.path() / "data" / "folvanta" / "library.sqlite3").string();
  {
    sample_site site(site_place);
    // Two serials and a finished book; the default library file, in the data folder.
    for (const char* link : {"/post/10482.html", "/post/30112.html", "/post/20157.html"}) {
      save_and_record(home, library, link);
    }
    const run_result listed = run(home, {"library"});
    EXPECT_EQ(listed.status, 0) << listed.errors;
    EXPECT_EQ(line_count(listed.output), 3u) << listed.output;
    EXPECT_EQ(listed.output.find("(missing)"), std::string::npos);
    const nlohmann::json books = run_json(home, {"library"})["books"];
    ASSERT_EQ(books.size(), 3u);
    EXPECT_EQ(books[0]["id"], 1);
    EXPECT_EQ(books[0]["title"], "星渊剑主");
    EXPECT_EQ(books[0]["book"], origin + "/post/10482.html");
    EXPECT_EQ(books[0]["bytes"], std::filesystem::file_size(books[0]["path"].get<std::string>()));
    EXPECT_GT(books[0]["chapters"].get<int>(), 100);
    EXPECT_TRUE(books[0]["last_chapter"].is_string());
    EXPECT_EQ(books[0]["sha256"].get<std::string>().size(), 64u);
    EXPECT_TRUE(books[0]["checked_at"].is_null());
    EXPECT_EQ(books[0]["file_present"], true);

    const std::size_t gets_before = site.requests_logged();
    const run_result day_zero = run(home, {"updates"});
    EXPECT_EQ(day_zero.status, 0) << day_zero.errors;
    EXPECT_EQ(day_zero.output, "");                  // nothing changed
    EXPECT_EQ(site.requests_logged(), gets_before);  // HEADs only: no page, no book byte
    const nlohmann::json checked = run_json(home, {"library"});
    for (const auto& book : checked["books"]) {
      EXPECT_TRUE(book["checked_at"].is_string()) << book;
    }
  }
  {
    sample_site site(site_place, {"--day", "1"});
    const run_result day_one = run(home, {"updates"});
    EXPECT_EQ(day_one.status, 0) << day_one.errors;
    EXPECT_EQ(line_count(day_one.output), 2u) << day_one.output;
    EXPECT_NE(day_one.output.find("星渊剑主"), std::string::npos);
    EXPECT_NE(day_one.output.find("我在老街开茶馆"), std::string::npos);
    const nlohmann::json checked = run_json(home, {"updates"})["books"];
    ASSERT_EQ(checked.size(), 3u);
    EXPECT_EQ(checked[0], nlohmann::json::parse(R"({"id": 1, "title": "星渊剑主",
        "changed": true, "reason": "etag", "error": null})"));
    EXPECT_EQ(checked[1]["reason"], "etag");
    EXPECT_EQ(checked[2]["changed"], false);
    EXPECT_TRUE(checked[2]["reason"].is_null());

    const run_result unknown = run(home, {"updates", "3", "999"});
    EXPECT_EQ(unknown.status, 5);
    EXPECT_EQ(unknown.errors, "folvanta: not in the library: 999\n");
  }
  // The site gone: every book is still tried, each with its error, and the status says why.
  const run_result gone = run(home, {"updates", "--json"});
  EXPECT_EQ(gone.status, 3) << gone.errors;
  const nlohmann::json gone_books = nlohmann::json::parse(gone.output)["books"];
  for (const auto& book : gone_books) {
    EXPECT_EQ(book["error"]["kind"], "no_response") << book;
  }

  // Records go, files stay; an unknown one is status 5 after the others.
  const run_result forgot = run(home, {"forget", "1", "/post/30112.html", "999"});
  EXPECT_EQ(forgot.status, 5) << forgot.errors;
  EXPECT_EQ(line_count(forgot.output), 2u) << forgot.output;
  const nlohmann::json left = run_json(home, {"library"})["books"];
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["id"], 3);
  EXPECT_TRUE(std::filesystem::exists(home.path() / "books" / "星渊剑主.txt"));
  std::filesystem::remove(left[0]["path"].get<std::string>());
  EXPECT_NE(run(home, {"library"}).output.find("(missing)"), std::string::npos);
  EXPECT_EQ(run_json(home, {"library"})["books"][0]["file_present"], false);

  // Off by the flag and by the empty variable.
  const run_result off = run(home, {"library", "--no-library"});
  EXPECT_EQ(off.status, 2);
  EXPECT_NE(off.errors.find("the library is off"), std::string::npos) << off.errors;
  EXPECT_EQ(run(home, {"forget", "3"}, {"FOLVANTA_LIBRARY="}).status, 2);
}

// What the sample site serves N days later: the serials on top of the latest list with a new size,
// one cut short from day 2, finished books as they were, and the same bytes for the same day.
TEST(LibraryEndToEnd, TheSampleSiteServesItsSerialsDaysLater) {
  std::filesystem::create_directories(state_dir);
  const temporary_folder home;
  struct day_view {
    nlohmann::json latest, serial, cut, finished;
    std::string file;
  };
  const auto view = [&](const char* day) {
    sample_site site(site_place, {"--day", day});
    site_client client({.origin = origin, .ca_certificates = file_contents(state_dir + "/ca.pem")});
    const auto file = client.fetch_page(origin + "/files/30112/chapter1.txt");
    return day_view{run_json(home, {"latest"})["books"],
                    run_json(home, {"book", "/post/30112.html"}),
                    run_json(home, {"book", "/post/20258.html"}),
                    run_json(home, {"book", "/post/20157.html"}), file.ok() ? file->text : ""};
  };
  const day_view zero = view("0");
  const day_view one = view("1");
  const day_view two = view("2");
  EXPECT_EQ(one.latest[0]["title"], "星渊剑主");
  EXPECT_EQ(one.latest[3]["title"], "我在老街开茶馆");  // the four serials, in catalogue order
  EXPECT_NE(zero.latest[0]["title"], "星渊剑主");
  EXPECT_NE(one.serial["size"], zero.serial["size"]);
  EXPECT_GT(one.file.size(), zero.file.size());
  EXPECT_TRUE(one.file.starts_with(zero.file.substr(0, zero.file.size() / 2)));
  EXPECT_LT(std::stod(two.cut["size"].get<std::string>()),
            std::stod(zero.cut["size"].get<std::string>()));
  EXPECT_EQ(two.finished, zero.finished);
  EXPECT_EQ(view("1").file, one.file);
}

// Behind the HTTP/2 front every book's HEAD is a stream of one connection, answered 304 while
// nothing changed.
TEST(LibraryEndToEnd, BehindAnHttp2FrontTheChecksShareOneConnection) {
  std::filesystem::create_directories(state_dir);
  const temporary_folder home;
  const std::string library = (home.path() / "library.sqlite3").string();
  const int front_port = free_loopback_port();
  const std::string front_origin = "https://localhost:" + std::to_string(front_port);
  sample_site site(site_place, {"--origin", front_origin});
  auto store = library_store::open(library);
  ASSERT_TRUE(store);
  const std::filesystem::path file = home.path() / "a.txt";
  std::ofstream(file) << "text";
  site_client client({.origin = origin, .ca_certificates = file_contents(state_dir + "/ca.pem")});
  constexpr int books = 20;
  for (int n = 0; n < books; ++n) {
    // Every catalogue book's file, as saved through the front.
    const std::string id = std::to_string(10482 + n);
    const file_check_request asked[] = {{.address = origin + "/files/10482/chapter1.txt"}};
    const auto answers = client.check_files(asked);
    ASSERT_TRUE(answers[0].ok());
    ASSERT_TRUE(store->record_save({.origin = front_origin,
                                    .book_link = front_origin + "/post/" + id + ".html",
                                    .downloads = front_origin + "/download/10482.html",
                                    .file_link = front_origin + "/files/10482/chapter1.txt",
                                    .title = "书" + id,
                                    .path = file.string(),
                                    .etag = answers[0]->etag,
                                    .last_modified = answers[0]->last_modified}));
  }
  const front_identity identity{file_contents(state_dir + "/server.pem"),
                                file_contents(state_dir + "/server-key.pem"),
                                file_contents(state_dir + "/ca.pem")};
  http2_front front(std::stoi(site_place.port), identity, front_port);
  const run_result checked = run(home, {"updates", "--site", front_origin, "--ca-file",
                                        state_dir + "/ca.pem", "--library", library});
  EXPECT_EQ(checked.status, 0) << checked.errors;
  EXPECT_EQ(checked.output, "");
  std::set<std::string> ports;
  std::size_t answered = 0;
  for (const http2_front::answer& answer : front.answered()) {
    ports.insert(answer.client_port);
    EXPECT_EQ(answer.protocol + " " + answer.path + " " + answer.status,
              "h2 /files/10482/chapter1.txt 304")
        << answer.line();
    ++answered;
  }
  EXPECT_EQ(answered, static_cast<std::size_t>(books));
  EXPECT_EQ(ports.size(), 1u);
}

// `update` through the real program, saves recording themselves: a serial saved on day 0 gains its
// new chapters on day 1 in its old file's place, with its EPUB made again; a file the reader
// edited is never replaced; the serial cut short on day 2 is refused until --force, which keeps
// the earlier version beside the new one.
TEST(LibraryEndToEnd, UpdateTakesNewChaptersAndGuardsWhatWouldBeLost) {
  std::filesystem::create_directories(state_dir);
  const temporary_folder home;
  const std::string books = (home.path() / "books").string();
  std::map<std::string, std::filesystem::path> saved;
  {
    sample_site site(site_place);
    for (const char* link : {"/post/10482.html", "/post/30112.html", "/post/20258.html"}) {
      const run_result got = run(home, {"get", link, "--download-dir", books, "--epub"});
      ASSERT_EQ(got.status, 0) << got.errors;
      EXPECT_EQ(got.errors, "");
      saved[link] = got.output.substr(0, got.output.find('\n'));
    }
    EXPECT_EQ(run_json(home, {"library"})["books"].size(), 3u);
    const run_result nothing = run(home, {"update", "/post/10482.html"});
    EXPECT_EQ(nothing.status, 0) << nothing.errors;
    EXPECT_NE(nothing.output.find("nothing new"), std::string::npos) << nothing.output;
  }
  std::ofstream(saved["/post/30112.html"], std::ios::app) << "\n读者的笔记\n";
  const std::string edited = file_contents(saved["/post/30112.html"]);
  {
    sample_site site(site_place, {"--day", "1"});
    const std::filesystem::path epub =
        std::filesystem::path(saved["/post/10482.html"]).replace_extension(".epub");
    const std::string epub_before = file_contents(epub);
    const run_result grown = run(home, {"update", "/post/10482.html"});
    EXPECT_EQ(grown.status, 0) << grown.errors;
    EXPECT_NE(grown.output.find("new chapters: "), std::string::npos) << grown.output;
    EXPECT_NE(file_contents(epub), epub_before);  // made again from the longer book
    const nlohmann::json record = run_json(home, {"library"})["books"][0];
    EXPECT_EQ(record["path"], saved["/post/10482.html"].string());
    EXPECT_EQ(record["bytes"], std::filesystem::file_size(record["path"].get<std::string>()));

    const nlohmann::json beside = run_json(home, {"update", "/post/30112.html"})["books"][0];
    EXPECT_EQ(beside["status"], "kept_beside") << beside;
    EXPECT_EQ(file_contents(saved["/post/30112.html"]), edited);
    EXPECT_NE(beside["path"], saved["/post/30112.html"].string());
    EXPECT_FALSE(beside["added"].empty());
  }
  {
    sample_site site(site_place, {"--day", "2"});
    const std::filesystem::path cut = saved["/post/20258.html"];
    const std::string before = file_contents(cut);
    const nlohmann::json refused = [&] {
      const run_result result = run(home, {"update", "/post/20258.html", "--json"});
      EXPECT_EQ(result.status, 1) << result.errors;
      return nlohmann::json::parse(result.output)["books"][0];
    }();
    EXPECT_EQ(refused["status"], "refused") << refused;
    EXPECT_TRUE(refused["path"].get<std::string>().ends_with(".part"));
    EXPECT_FALSE(refused["removed"].empty());
    EXPECT_EQ(file_contents(cut), before);

    const run_result forced = run(home, {"update", "/post/20258.html", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.errors;
    EXPECT_NE(forced.output.find("earlier version"), std::string::npos) << forced.output;
    EXPECT_LT(std::filesystem::file_size(cut), before.size());
    std::filesystem::path earlier = cut;
    earlier.replace_filename(cut.stem().string() + " (earlier)" + cut.extension().string());
    EXPECT_EQ(file_contents(earlier), before);
  }
}

}  // namespace
}  // namespace folvanta::testing
