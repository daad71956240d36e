// Many books in one run, through the real program: --skip-saved against the sample site with a
// real library file, and Ctrl+C during a wait before a retry against the faulty site.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "support/fixture_site.h"
#include "support/http2_front.h"
#include "support/https_fixture.h"
#include "support/loopback.h"
#include "support/sample_site.h"
#include "support/temporary_folder.h"

namespace folvanta::testing {
namespace {

using namespace std::chrono_literals;

const std::string state_dir = FOLVANTA_E2E_STATE_DIR;
const sample_site_place site_place{FOLVANTA_E2E_SAMPLE_SITE, state_dir, FOLVANTA_E2E_PORT};

using run_result = program_run;

run_result run(const temporary_folder& home, const std::vector<std::string>& arguments,
               const std::vector<std::string>& variables = {}) {
  return run_in_empty_home(home, FOLVANTA_E2E_PROGRAM, arguments, variables);
}

std::vector<nlohmann::ordered_json> json_lines(const std::string& output) {
  std::istringstream lines(output);
  std::vector<nlohmann::ordered_json> objects;
  for (std::string line; std::getline(lines, line);) {
    objects.push_back(nlohmann::ordered_json::parse(line));
  }
  return objects;
}

bool asked_for(const std::vector<std::string>& requests, std::size_t from, const std::string& id) {
  for (std::size_t n = from; n < requests.size(); ++n) {
    if (requests[n].find(id) != std::string::npos) return true;
  }
  return false;
}

// A book the library holds unchanged is skipped after one HEAD; a changed one, or one whose file
// is gone, is saved again; without the library the flag is bad usage.
TEST(BatchEndToEnd, SkipSavedSkipsWhatTheLibraryHoldsUnchanged) {
  std::filesystem::create_directories(state_dir);
  const temporary_folder home;
  const std::string library = (home.path() / "library.sqlite3").string();
  const std::filesystem::path books = home.path() / "books";
  const std::vector<std::string> where = {"--library", library, "--download-dir", books.string()};
  const auto with = [&where](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), where.begin(), where.end());
    return arguments;
  };
  std::string serial_path;
  {
    sample_site site(site_place);
    const run_result first = run(home, with({"get", "/post/10482.html", "/post/20157.html"}));
    ASSERT_EQ(first.status, 0) << first.errors;
    serial_path = first.output.substr(0, first.output.find('\n'));

    const std::size_t before = site.requests_logged();
    const run_result again = run(home, with({"get", "/post/10482.html", "/post/20157.html",
                                             "/post/30112.html", "--skip-saved", "--json"}));
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_EQ(again.errors, "");
    const auto objects = json_lines(again.output);
    ASSERT_EQ(objects.size(), 3u) << again.output;
    EXPECT_EQ(objects[0], nlohmann::ordered_json::parse(
                              R"({"link": "/post/10482.html", "status": "skipped", "path": )" +
                              nlohmann::json(serial_path).dump() + R"(, "bytes": )" +
                              std::to_string(std::filesystem::file_size(serial_path)) +
                              R"(, "resumed": false, "error": null})"));
    EXPECT_EQ(objects[1]["status"], "skipped");
    EXPECT_EQ(objects[2]["status"], "saved");
    const std::vector<std::string> requests = site.requests();
    EXPECT_FALSE(asked_for(requests, before, "10482"));  // HEADs only, which the log leaves out
    EXPECT_FALSE(asked_for(requests, before, "20157"));
    EXPECT_TRUE(asked_for(requests, before, "30112"));
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(books)) {
      EXPECT_EQ(entry.path().extension(), ".txt") << entry.path();
      ++files;
    }
    EXPECT_EQ(files, 3u);  // nothing saved twice, nothing left over

    const run_result human = run(home, with({"get", "/post/10482.html", "--skip-saved"}));
    EXPECT_EQ(human.status, 0) << human.errors;
    EXPECT_EQ(human.output, "skipped, unchanged since saved: " + serial_path + "\n");
    const run_result single =
        run(home, with({"get", "/post/10482.html", "--skip-saved", "--json"}));
    EXPECT_EQ(nlohmann::ordered_json::parse(single.output)["skipped"], true) << single.output;

    // A file that is gone is saved again, under its old name.
    const std::string finished_path = objects[1]["path"];
    std::filesystem::remove(finished_path);
    const run_result gone = run(home, with({"get", "/post/20157.html", "--skip-saved", "--json"}));
    EXPECT_EQ(gone.status, 0) << gone.errors;
    const auto resaved = nlohmann::ordered_json::parse(gone.output);
    EXPECT_EQ(resaved["skipped"], false);
    EXPECT_EQ(resaved["path"], finished_path);
  }
  {
    sample_site site(site_place, {"--day", "1"});  // the serial has grown
    const run_result later =
        run(home, with({"get", "/post/10482.html", "/post/20157.html", "--skip-saved", "--json"}));
    EXPECT_EQ(later.status, 0) << later.errors;
    const auto objects = json_lines(later.output);
    ASSERT_EQ(objects.size(), 2u) << later.output;
    EXPECT_EQ(objects[0]["status"], "saved");
    EXPECT_NE(objects[0]["path"], serial_path);  // beside the old one, as get always saves
    EXPECT_EQ(objects[1]["status"], "skipped");
  }
  // Without the library: the flag, the empty variable and the config file each turn it off.
  const std::filesystem::path config = home.path() / "off.toml";
  std::ofstream(config) << "library = false\n";
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> variables;
  } off[] = {{{"get", "/post/1.html", "--skip-saved", "--no-library"}, {}},
             {{"get", "/post/1.html", "--skip-saved"}, {"FOLVANTA_LIBRARY="}},
             {{"get", "/post/1.html", "--skip-saved", "--config", config.string()}, {}}};
  for (const auto& c : off) {
    const run_result refused = run(home, c.arguments, c.variables);
    EXPECT_EQ(refused.status, 2) << c.arguments.back();
    EXPECT_EQ(refused.output, "");
    EXPECT_NE(refused.errors.find("--skip-saved: the library is off"), std::string::npos)
        << refused.errors;
  }
}

// Ctrl+C while a batch waits out a Retry-After ends the run at once with 130; the book's .part,
// which a later run resumes, is all that is left in the folder, and the next LINK is never asked.
TEST(BatchEndToEnd, CtrlCDuringARetryWaitEndsAtOnce) {
  https_fixture server;
  serve_fixture_site(server);
  using fault = fixture_fault;
  server.serve_file(
      "/files/1.txt",
      {.content = std::string(512 * 1024, 'x'),
       .headers = {{"ETag", "\"v1\""}},
       .faults = {{.what = fault::kind::reset, .at = 128 * 1024},
                  {.what = fault::kind::status, .status = 503, .retry_after = "60"}}});
  const temporary_folder home;
  const std::filesystem::path books = home.path() / "books";
  child_process program(program_in_empty_home(home, FOLVANTA_E2E_ELSEWHERE_PROGRAM,
                                              {"get", "/post/1.html", "/post/1.html", "--site",
                                               server.origin(), "--ca-file", server.ca_file(),
                                               "--download-dir", books.string(), "--no-library"}),
                        true);
  program.type("");
  const std::filesystem::path errors = home.path() / "errors.txt";
  const auto waiting_since = std::chrono::steady_clock::now();
  while (file_contents(errors).find("60 s (2/3)") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now() - waiting_since, 30s) << file_contents(errors);
    std::this_thread::sleep_for(20ms);
  }
  const auto interrupted_at = std::chrono::steady_clock::now();
  kill(program.pid(), SIGINT);
  EXPECT_EQ(program.read_all_output(), "");
  EXPECT_EQ(program.wait(), 130) << file_contents(errors);
  EXPECT_LT(std::chrono::steady_clock::now() - interrupted_at, 10s);  // not the minute asked for
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(books)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"1.txt.part"});
  EXPECT_EQ(std::filesystem::file_size(books / "1.txt.part"), 128u * 1024);
  std::size_t book_pages = 0;
  for (const std::string& target : server.targets()) book_pages += target == "/post/1.html";
  EXPECT_EQ(book_pages, 1u);
}

// Book N's text: 64 KiB of one letter.
std::string book_text(int n) {
  return std::string(64 * 1024, static_cast<char>('a' + n));
}

// Download pages /download/N.html for books 1 to `count`, each leading to /files/N.txt, which
// meets `faults` in turn.
void serve_books(https_fixture& server, int count, const std::vector<fixture_fault>& faults) {
  for (int n = 1; n <= count; ++n) {
    const std::string file = "/files/" + std::to_string(n) + ".txt";
    server.serve_page("/download/" + std::to_string(n) + ".html",
                      R"(<div class="panel"><div class="panel-body"><span class="downfile">)"
                      R"(<a href=")" +
                          file + R"(">全集</a></span></div></div>)");
    server.serve_file(file, {.content = book_text(n),
                             .headers = {{"ETag", "\"v" + std::to_string(n) + "\""}},
                             .faults = faults});
  }
}

// With --jobs 3 on HTTP/1.1, six books that each stall a moment at their start, the first answering
// 503 before that, are saved side by side on three connections at once, never more. The
// human lines keep the order the LINKs were given in; the JSON Lines name every LINK once, as it
// ended.
TEST(BatchEndToEnd, JobsSaveSideBySideOnAtMostThatManyConnections) {
  using fault = fixture_fault::kind;
  constexpr int books = 6;
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "lines");
    https_fixture server;
    serve_books(server, books, {{.what = fault::stall, .at = 1024, .stall_for = 700ms}});
    server.serve_file("/files/1.txt",
                      {.content = book_text(1),
                       .faults = {{.what = fault::status, .status = 503, .retry_after = "1"},
                                  {.what = fault::stall, .at = 1024, .stall_for = 700ms}}});
    const temporary_folder home;
    const std::filesystem::path folder = home.path() / "books";
    std::vector<std::string> arguments = {"get"};
    for (int n = 1; n <= books; ++n)
      arguments.push_back("/download/" + std::to_string(n) + ".html");
    arguments.insert(arguments.end(),
                     {"--jobs", "3", "--site", server.origin(), "--ca-file", server.ca_file(),
                      "--download-dir", folder.string(), "--no-library"});
    if (json) arguments.push_back("--json");
    const run_result got = run(home, arguments);
    ASSERT_EQ(got.status, 0) << got.errors;
    EXPECT_NE(got.errors.find("HTTP 503 from " + server.origin() +
                              "/files/1.txt, trying again in 1 s (1/3)"),
              std::string::npos)
        << got.errors;
    // One at a time, the pages' connection would be the only other one open.
    EXPECT_EQ(server.most_connections_at_once(), 3u);
    std::istringstream lines(got.output);
    std::set<std::string> links;
    for (int n = 1; n <= books; ++n) {
      std::string line;
      ASSERT_TRUE(std::getline(lines, line)) << got.output;
      std::filesystem::path path = line;
      if (json) {
        const auto object = nlohmann::json::parse(line);
        EXPECT_EQ(object["status"], "saved") << line;
        links.insert(object["link"].get<std::string>());
        path = object["path"].get<std::string>();
      } else {
        EXPECT_EQ(path.filename(), std::to_string(n) + ".txt");
      }
      EXPECT_EQ(file_contents(path), book_text(std::stoi(path.stem().string())));
    }
    if (json) {
      EXPECT_EQ(links.size(), static_cast<std::size_t>(books));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), books);
  }
}

// Ctrl+C while three saves run side by side ends them all at once with 130, each keeping the
// .part it had, which a later run resumes.
TEST(BatchEndToEnd, CtrlCWithJobsEndsEverySaveAndKeepsItsPart) {
  using fault = fixture_fault::kind;
  https_fixture server;
  serve_books(server, 3, {{.what = fault::stall, .at = 16 * 1024, .stall_for = 3s}});
  const temporary_folder home;
  const std::filesystem::path books = home.path() / "books";
  child_process program(
      program_in_empty_home(home, FOLVANTA_E2E_ELSEWHERE_PROGRAM,
                            {"get", "/download/1.html", "/download/2.html", "/download/3.html",
                             "--jobs", "3", "--site", server.origin(), "--ca-file",
                             server.ca_file(), "--download-dir", books.string(), "--no-library"}),
      true);
  program.type("");
  const auto parts_have_come = [&books] {
    for (const char* part : {"1.txt.part", "2.txt.part", "3.txt.part"}) {
      std::error_code error;
      if (std::filesystem::file_size(books / part, error) != 16 * 1024) return false;
    }
    return true;
  };
  const auto waiting_since = std::chrono::steady_clock::now();
  while (!parts_have_come()) {
    ASSERT_LT(std::chrono::steady_clock::now() - waiting_since, 30s)
        << file_contents(home.path() / "errors.txt");
    std::this_thread::sleep_for(20ms);
  }
  kill(program.pid(), SIGINT);
  program.read_all_output();
  EXPECT_EQ(program.wait(), 130) << file_contents(home.path() / "errors.txt");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(books), {}), 3);
  EXPECT_TRUE(parts_have_come());
}

// The same file named by three LINKs of a --jobs batch is saved three times, one after another as
// alone: three whole files, each asked for whole, never two saves sharing one .part.
TEST(BatchEndToEnd, JobsSaveTheSameFileOneAfterAnother) {
  https_fixture server;
  serve_books(server, 1, {});
  const temporary_folder home;
  const std::filesystem::path folder = home.path() / "books";
  const run_result got =
      run(home, {"get", "/download/1.html", "/download/1.html", "/download/1.html", "--jobs", "3",
                 "--site", server.origin(), "--ca-file", server.ca_file(), "--download-dir",
                 folder.string(), "--no-library"});
  ASSERT_EQ(got.status, 0) << got.errors;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(file_contents(entry.path()), book_text(1)) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 3u);
  // Each asked for the whole file: none found another's .part to go on with.
  std::size_t asked = 0;
  for (const received_request& request : server.requests()) {
    if (request.path != "/files/1.txt") continue;
    ++asked;
    EXPECT_FALSE(request.headers.contains("Range"));
  }
  EXPECT_EQ(asked, 3u);
}

// Behind the HTTP/2 front, --jobs 4 saves every book's file as a stream of one connection.
TEST(BatchEndToEnd, JobsBehindAnHttp2FrontShareOneConnection) {
  std::filesystem::create_directories(state_dir);
  const temporary_folder home;
  const int front_port = free_loopback_port();
  const std::string front_origin = "https://localhost:" + std::to_string(front_port);
  sample_site site(site_place, {"--origin", front_origin});
  const front_identity identity{file_contents(state_dir + "/server.pem"),
                                file_contents(state_dir + "/server-key.pem"),
                                file_contents(state_dir + "/ca.pem")};
  http2_front front(std::stoi(site_place.port), identity, front_port);
  const std::vector<std::string> ids = {"10482", "20157", "30112", "20258", "10517", "10533"};
  std::vector<std::string> arguments = {"get"};
  for (const std::string& id : ids) arguments.push_back("/post/" + id + ".html");
  arguments.insert(arguments.end(),
                   {"--jobs", "4", "--site", front_origin, "--ca-file", state_dir + "/ca.pem",
                    "--download-dir", (home.path() / "books").string(), "--no-library"});
  const run_result got = run(home, arguments);
  ASSERT_EQ(got.status, 0) << got.errors;
  std::istringstream lines(got.output);
  std::size_t saved = 0;
  for (std::string line; std::getline(lines, line); ++saved) {
    EXPECT_GT(std::filesystem::file_size(line), 0u) << line;
  }
  EXPECT_EQ(saved, ids.size());
  std::set<std::string> ports;
  std::size_t files = 0;
  for (const http2_front::answer& answer : front.answered()) {
    ports.insert(answer.client_port);
    EXPECT_EQ(answer.protocol, "h2") << answer.line();
    files += answer.path.starts_with("/files/");
  }
  EXPECT_EQ(files, ids.size());
  EXPECT_EQ(ports.size(), 1u);
}

}  // namespace
}  // namespace folvanta::testing
