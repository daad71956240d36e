// The real folvanta executable against the real sample site, driven through pipes (or a
// terminal) the whole road.
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <nlohmann/json.hpp>

#include "site/site_client.h"
#include "support/child_process.h"
#include "support/environment.h"
#include "support/fake_link_handler.h"
#include "support/fetch_outcome.h"
#include "support/http2_front.h"
#include "support/sample_site.h"
#include "support/temporary_folder.h"

namespace folvanta::testing {
namespace {

const std::string state_dir = FOLVANTA_E2E_STATE_DIR;
const std::string origin = FOLVANTA_E2E_ORIGIN;
const std::string ca_file = state_dir + "/ca.pem";

const sample_site_place site_place{FOLVANTA_E2E_SAMPLE_SITE, state_dir, FOLVANTA_E2E_PORT};

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sample site's CA certificate, as the program reads it from ca_file.
std::string trusted_ca() {
  return contents(ca_file);
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// What a Windows program writes to a pipe: the C runtime's text mode ends every line with "\r\n".
// Gives the text with "\n" line ends, or an explanation when a line ends otherwise.
std::string from_windows_lines(const std::string& output) {
  std::string text;
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output.compare(i, 2, "\r\n") == 0) {
      text += '\n';
      ++i;
    } else if (output[i] == '\n' || output[i] == '\r') {
      return "a line not ended by CRLF:\n" + output;
    } else {
      text += output[i];
    }
  }
  return text;
}

enum class line_ends { lf, crlf };

// The whole road, run by `command`: the program and its arguments.
void expect_the_whole_road(const std::vector<std::string>& command,
                           line_ends ends = line_ends::lf) {
  std::filesystem::create_directories(state_dir);
  std::filesystem::remove(state_dir + "/requests.log");
  sample_site site(site_place);
  fake_link_handler browser;
  testing::temporary_folder home;

  child_process folvanta(in_empty_home(home, command), true);
  folvanta.type(
      "s\n之\np2\nb\nb\n"       // search, its second page, back to the start menu
      "0\n0\n0\nd\n0\n"         // home, first category, its first book, downloads, first entry
      "b\nm\np2\n0\nb\nb\nb\n"  // back to the category, its listing, page 2, a book, out
      "3\nm\n0\nb\nb\nb\n"      // the latest list and one of its books, out
      "q\n");
  const std::string written = folvanta.read_all_output();
  EXPECT_EQ(folvanta.wait(), 0);  // under the sanitizers this also means no leak
  const std::string output = ends == line_ends::crlf ? from_windows_lines(written) : written;

  EXPECT_EQ(count(output, "读取完成!"), 4u) << output;  // search, home, listing, latest
  EXPECT_NE(output.find("[ 0 ] 玄幻奇幻\n"), output.npos);
  EXPECT_NE(output.find("[ m ] 更多\n"), output.npos);
  EXPECT_EQ(count(output, "-------page 2-------\n"), 3u);  // the listing redrawn after a book
  EXPECT_NE(output.find("-------最新列表-------\n"), output.npos);
  EXPECT_EQ(count(output, "[ d ] 下载\n"), 4u);  // three books, one drawn again after the pick
  EXPECT_NE(output.find("[ 0 ] ['TXT下载（第一章）']\n"), output.npos);
  EXPECT_TRUE(output.ends_with("再见~\n"));
  EXPECT_EQ(output.find("请求出错"), output.npos) << output;
  // The 10 pages the road shows, and nothing more: every key was typed ahead, so nothing was
  // fetched ahead.
  EXPECT_EQ(site.requests_logged(), 10u);

  // The browser got one web address, and it serves the book's first chapter.
  const auto arguments = browser.arguments();
  ASSERT_TRUE(arguments.has_value());
  ASSERT_EQ(arguments->size(), 1u);
  EXPECT_TRUE(arguments->front().starts_with(origin + "/files/")) << arguments->front();
  std::ostringstream failures;
  site_client client({.origin = origin, .ca_certificates = trusted_ca()});
  const auto chapter = text_of(client.fetch_page(arguments->front()), failures);
  ASSERT_TRUE(chapter.has_value()) << failures.str();
  EXPECT_NE(chapter->find("第一章"), std::string::npos);
}

TEST(EndToEnd, TheWholeRoadAgainstTheSampleSite) {
  expect_the_whole_road({FOLVANTA_E2E_PROGRAM});
}

// The Windows build of the program (folvanta.exe, named by scripts/test-windows) run by Wine
// against the same sample site on this machine, told the site and its CA at run time. Its
// browser hand-off goes through ShellExecuteW and Wine's handler for https to xdg-open, which the
// fake handler stands in for.
TEST(EndToEnd, TheWholeRoadOnWindowsUnderWine) {
  const char* program = std::getenv("FOLVANTA_E2E_WINDOWS_PROGRAM");
  if (program == nullptr) GTEST_SKIP() << "run by scripts/test-windows, which builds the program";
  // The CA in a folder with a Chinese name: the argument must reach libcurl as UTF-8, whatever the
  // ANSI code page. Wine shows the machine's root folder as drive Z:.
  const std::filesystem::path chinese_folder = std::filesystem::path(state_dir) / "证书";
  std::filesystem::create_directories(chinese_folder);
  std::filesystem::copy_file(ca_file, chinese_folder / "ca.pem",
                             std::filesystem::copy_options::overwrite_existing);
  expect_the_whole_road(
      {"wine", program, "--site", origin, "--ca-file", "Z:" + (chinese_folder / "ca.pem").string()},
      line_ends::crlf);
}

// A program built for another site browses the sample site when told so at run time.
TEST(EndToEnd, TheWholeRoadWithTheSiteGivenAtRunTime) {
  expect_the_whole_road(
      {FOLVANTA_E2E_ELSEWHERE_PROGRAM, "--site", origin + "/", "--ca-file", ca_file});
}

struct settings_case {
  const char* name;
  std::vector<std::string> command;  // after `env` with an empty home
  std::string config;                // the config file's text, when there is one
  int status;
  std::vector<std::string> output_has;
};

TEST(EndToEnd, SettingsReachTheProgramFromEachSource) {
  const std::string elsewhere = FOLVANTA_E2E_ELSEWHERE_PROGRAM;
  const std::string elsewhere_origin = FOLVANTA_E2E_ELSEWHERE_ORIGIN;
  const settings_case cases[] = {
      {"built for another site, nothing given: that site, which does not exist",
       {elsewhere},
       "",
       0,
       {"请求出错,错误信息:", "folvanta.invalid"}},
      {"another site without a CA file: the system's trust store does not know the sample CA",
       {elsewhere, "--site", origin},
       "",
       0,
       {"请求出错,错误信息:SSL certificate problem"}},
      {"variables",
       {"FOLVANTA_SITE=" + origin, "FOLVANTA_CA_FILE=" + ca_file, elsewhere},
       "",
       0,
       {"读取完成!", "[ 0 ] 玄幻奇幻\n"}},
      {"the config file",
       {elsewhere},
       "site = \"" + origin + "\"\nca_file = \"" + ca_file + "\"\n",
       0,
       {"读取完成!", "[ 0 ] 玄幻奇幻\n"}},
      {"a flag over a broken variable",
       {"FOLVANTA_SITE=ftp://x", elsewhere, "--site", origin, "--ca-file", ca_file},
       "",
       0,
       {"读取完成!"}},
      {"the build's own site given again keeps the build's CA",
       {FOLVANTA_E2E_PROGRAM, "--site", origin + "/"},
       "",
       0,
       {"读取完成!"}},
      {"a bad origin stops the program before anything starts",
       {elsewhere, "--site", "http://localhost"},
       "",
       2,
       {}},
      {"a bad config file too", {elsewhere}, "site = 1\n", 2, {}},
      {"help",
       {elsewhere, "--help"},
       "",
       0,
       {"Usage: folvanta [OPTIONS] [SUBCOMMAND]\n", elsewhere_origin}},
      {"version", {elsewhere, "--version"}, "", 0, {"built for " + elsewhere_origin + "\n"}},
  };
  std::filesystem::create_directories(state_dir);
  sample_site site(site_place);
  for (const settings_case& c : cases) {
    testing::temporary_folder home;
    if (!c.config.empty()) {
      std::filesystem::create_directories(home.path() / "config" / "folvanta");
      std::ofstream(home.path() / "config" / "folvanta" / "config.toml") << c.config;
    }
    const std::size_t requests_before = site.requests_logged();
    child_process folvanta(in_empty_home(home, c.command), true);
    folvanta.type("0\nq\n");  // load the home page, leave the category list
    const std::string output = folvanta.read_all_output();
    EXPECT_EQ(folvanta.wait(), c.status) << c.name << "\n" << output;
    for (const std::string& part : c.output_has) {
      EXPECT_NE(output.find(part), output.npos) << c.name << ": " << part << "\n" << output;
    }
    if (c.status == 2) {
      EXPECT_EQ(output, "") << c.name;
      EXPECT_EQ(site.requests_logged(), requests_before) << c.name;
    }
  }
}

// Ctrl+C at a prompt ends the run as the default action does; a reader that goes away does not
// kill it, its writes just fail, and the run ends saying so (status 1), as any failed write on
// standard output does.
TEST(EndToEnd, SignalsAtThePrompt) {
  child_process interrupted({FOLVANTA_E2E_PROGRAM}, true);
  std::string shown;
  while (shown.find("请输入: ") == std::string::npos) {
    const std::string piece = interrupted.read_some_output();
    ASSERT_FALSE(piece.empty()) << shown;
    shown += piece;
  }
  kill(interrupted.pid(), SIGINT);
  interrupted.wait();
  EXPECT_EQ(interrupted.ending_signal(), SIGINT);

  child_process unread({FOLVANTA_E2E_PROGRAM}, true);
  unread.stop_reading();
  unread.type("cls\ncls\nq\n");
  EXPECT_EQ(unread.wait(), 1);
  EXPECT_EQ(unread.ending_signal(), 0);
}

// Reads what `program` writes until it waits at a prompt again.
std::string screen_until_prompt(child_process& program) {
  std::string shown;
  while (!shown.ends_with("请输入: ")) {
    const std::string piece = program.read_some_output();
    if (piece.empty()) break;
    shown += piece;
  }
  return shown;
}

// A reader at a reader's pace behind an HTTP/2 front: every page, those fetched ahead while the
// reader read included, goes over one connection.
TEST(EndToEnd, BehindAnHttp2FrontARunKeepsToOneConnection) {
  const int front_port = free_loopback_port();
  const std::string front_origin = "https://localhost:" + std::to_string(front_port);
  sample_site site(site_place, {"--origin", front_origin});
  const front_identity identity{contents(state_dir + "/server.pem"),
                                contents(state_dir + "/server-key.pem"), trusted_ca()};
  http2_front front(std::stoi(site_place.port), identity, front_port);
  testing::temporary_folder home;
  child_process folvanta(
      in_empty_home(home, {FOLVANTA_E2E_PROGRAM, "--site", front_origin, "--ca-file", ca_file}),
      true);
  std::string output = screen_until_prompt(folvanta);
  // Home, a category, its listing, its first book, its downloads; back out and quit.
  for (const std::string line : {"0", "0", "m", "0", "d", "b", "b", "b", "b"}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the reader reads
    folvanta.send(line + "\n");
    output += screen_until_prompt(folvanta);
  }
  folvanta.type("q\n");
  output += folvanta.read_all_output();
  EXPECT_EQ(folvanta.wait(), 0);
  EXPECT_EQ(output.find("请求出错"), output.npos) << output;
  EXPECT_EQ(count(output, "[ d ] 下载\n"), 2u) << output;  // the book, again after its downloads

  std::set<std::string> ports;
  std::vector<std::string> paths;
  for (const http2_front::answer& answer : front.answered()) {
    ports.insert(answer.client_port);
    EXPECT_EQ(answer.protocol + " " + answer.status, "h2 200") << answer.line();
    paths.push_back(answer.path);
  }
  EXPECT_EQ(ports.size(), 1u);
  // Four pages shown, and the listing's second page fetched ahead while its first was read.
  EXPECT_EQ(paths.size(), 5u) << ::testing::PrintToString(paths);
  EXPECT_NE(std::find(paths.begin(), paths.end(), "/sort/xuanhuan/page/2"), paths.end());
  EXPECT_EQ(site.requests_logged(), paths.size());
}

// Sends `request` as it stands over TLS to the sample site, unchecked, and reads the answer.
std::string send_raw_request(const std::string& request) {
  const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                                  SSL_CTX_free);
  const std::unique_ptr<BIO, decltype(&BIO_free_all)> connection(BIO_new_ssl_connect(context.get()),
                                                                 BIO_free_all);
  BIO_set_conn_hostname(connection.get(), ("127.0.0.1:" FOLVANTA_E2E_PORT));
  if (BIO_do_connect(connection.get()) != 1) return {};
  BIO_write(connection.get(), request.data(), static_cast<int>(request.size()));
  std::string answer;
  char buffer[4096];
  for (int got; (got = BIO_read(connection.get(), buffer, sizeof buffer)) > 0;) {
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  return answer;
}

TEST(EndToEnd, TheSampleSiteLogsNoControlBytesAClientSent) {
  std::filesystem::create_directories(state_dir);
  std::filesystem::remove(state_dir + "/requests.log");
  {
    sample_site site(site_place);
    const std::string answer = send_raw_request(
        "GET /\x1b]52;c;Zm9v\x07\x9b"
        "2J HTTP/1.1\r\nHost: localhost\r\n"
        "Connection: close\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 ")) << answer;
  }
  std::ifstream log(state_dir + "/requests.log");
  const std::string logged{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
  EXPECT_NE(logged.find(" GET /\\x1b]52;c;Zm9v\\x07\\x9b2J "), std::string::npos) << logged;
  for (const char ch : logged) {
    const auto byte = static_cast<unsigned char>(ch);
    EXPECT_TRUE(ch == '\n' || (byte >= 0x20 && byte < 0x7F)) << static_cast<int>(byte);
  }
}

// The file at `path` as the sample site serves it, read through the page client.
std::string served(const std::string& path) {
  std::ostringstream failures;
  site_client client({.origin = origin, .ca_certificates = trusted_ca()});
  return text_of(client.fetch_page(origin + path), failures).value_or(failures.str());
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Home, the first category, its first book; saves both of its files; back out.
const std::string saving_road = "0\n0\n0\nd\n0\n\nd\n1\n\nb\nb\nq\n";

TEST(EndToEnd, WithoutADesktopTheRoadEndsWithSavedBooks) {
  std::filesystem::create_directories(state_dir);
  std::filesystem::remove(state_dir + "/requests.log");
  sample_site site(site_place);
  const user_session headless(user_session::no_desktop);

  child_process folvanta({FOLVANTA_E2E_PROGRAM}, true);
  folvanta.type(saving_road);
  const std::string output = folvanta.read_all_output();
  EXPECT_EQ(folvanta.wait(), 0);

  const std::filesystem::path whole = headless.downloads() / "星渊剑主.txt";
  const std::filesystem::path sample = headless.downloads() / "10482-sample.txt";
  EXPECT_NE(output.find("正在下载: " + origin +
                        "/files/10482/chapter1.txt\n已保存到: " + whole.string() + " (4.21 MB)"),
            output.npos)
      << output;
  EXPECT_NE(output.find("正在下载: " + origin + "/files/10482/10482-sample.txt\n已保存到: " +
                        sample.string() + " (2.11 MB)"),
            output.npos)
      << output;
  EXPECT_EQ(count(output, "[ d ] 下载\n"), 3u);  // the book screen again after each pick
  EXPECT_EQ(output.find("\r"), output.npos);     // no progress line off a terminal
  EXPECT_EQ(output.find("失败"), output.npos) << output;
  EXPECT_TRUE(output.ends_with("再见~\n"));
  EXPECT_EQ(site.requests_logged(), 6u);  // home, book, two download pages, two files

  // The folder holds the two books alone, each as the site serves it.
  EXPECT_EQ(names_in(headless.downloads()),
            (std::vector<std::string>{"10482-sample.txt", "星渊剑主.txt"}));
  EXPECT_TRUE(contents(whole) == served("/files/10482/chapter1.txt"));
  EXPECT_TRUE(contents(sample) == served("/files/10482/10482-sample.txt"));
}

// The real program asked for EPUBs: the menus by the variable, get by the flag. Each puts the
// book's EPUB beside the saved TXT and says so.
TEST(EndToEnd, WithEpubsAskedForBothWaysOfSavingWriteOneBesideTheBook) {
  std::filesystem::create_directories(state_dir);
  sample_site site(site_place);
  const user_session headless(user_session::no_desktop);
  scoped_variables epub;
  epub.set("FOLVANTA_EPUB", "1");
  child_process menus({FOLVANTA_E2E_PROGRAM}, true);
  menus.type("0\n0\n0\nd\n0\n\nb\nb\nq\n");  // home, category, book, its first entry
  const std::string output = menus.read_all_output();
  EXPECT_EQ(menus.wait(), 0);
  const std::filesystem::path book = headless.downloads() / "星渊剑主.epub";
  EXPECT_NE(output.find("已保存到: " + (headless.downloads() / "星渊剑主.txt").string() +
                        " (4.21 MB), EPUB: " + book.string() + " ("),
            output.npos)
      << output;
  EXPECT_TRUE(std::filesystem::is_regular_file(book));
  // With the book page's cover: a ZIP's names stand uncompressed in it.
  EXPECT_EQ(output.find("无封面"), output.npos) << output;
  EXPECT_NE(contents(book).find("OEBPS/images/cover.jpg"), std::string::npos);
  const std::vector<std::string> requests = site.requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /covers/10482.jpg 200"), 1)
      << ::testing::PrintToString(requests);
  epub.unset("FOLVANTA_EPUB");

  const testing::temporary_folder home;
  const std::filesystem::path folder = home.path() / "books";
  child_process get(in_empty_home(home, {FOLVANTA_E2E_PROGRAM, "get", "/post/10482.html", "--json",
                                         "--epub", "--download-dir", folder.string()}),
                    true);
  get.type("");
  const std::string document = get.read_all_output();
  EXPECT_EQ(get.wait(), 0);
  EXPECT_EQ(nlohmann::json::parse(document)["epub"], (folder / "星渊剑主.epub").string());
}

// A script's pipeline: the first link a search prints as JSON goes into get, which saves the book.
TEST(EndToEnd, TheFirstLinkASearchPrintsGoesIntoGet) {
  std::filesystem::create_directories(state_dir);
  std::filesystem::remove(state_dir + "/requests.log");
  sample_site site(site_place);
  const testing::temporary_folder home;
  const std::filesystem::path folder = home.path() / "books";

  child_process search(in_empty_home(home, {FOLVANTA_E2E_PROGRAM, "search", "星渊", "--json"}),
                       true);
  search.type("");
  const std::string found = search.read_all_output();
  EXPECT_EQ(search.wait(), 0);
  const std::string link = nlohmann::json::parse(found)["books"][0]["link"];
  EXPECT_EQ(link, origin + "/post/10482.html");

  child_process get(
      in_empty_home(home, {FOLVANTA_E2E_PROGRAM, "get", link, "--download-dir", folder.string()}),
      true);
  get.type("");
  EXPECT_EQ(get.read_all_output(), (folder / "星渊剑主.txt").string() + "\n");
  EXPECT_EQ(get.wait(), 0);
  EXPECT_EQ(site.requests_logged(), 4u);  // the search, the book, its download page, the file
  EXPECT_TRUE(contents(folder / "星渊剑主.txt") == served("/files/10482/chapter1.txt"));
}

// A command that Ctrl+C stops while it waits for a page exits with 130, for its caller to read.
TEST(EndToEnd, CtrlCEndsACommandWithStatus130) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string silent = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  child_process folvanta({FOLVANTA_E2E_PROGRAM, "--site", silent, "categories"}, true);
  const int connection = accept(listener, nullptr, nullptr);  // it waits for the page now
  kill(folvanta.pid(), SIGINT);
  EXPECT_EQ(folvanta.read_all_output(), "");
  EXPECT_EQ(folvanta.wait(), 130);
  EXPECT_EQ(folvanta.ending_signal(), 0);
  close(connection);
  close(listener);
}

TEST(EndToEnd, AChosenFolderTakesThePickOnADesktopToo) {
  std::filesystem::create_directories(state_dir);
  std::filesystem::remove(state_dir + "/requests.log");
  sample_site site(site_place);
  fake_link_handler browser;
  const testing::temporary_folder chosen;
  const std::filesystem::path folder = chosen.path() / "书库";

  child_process folvanta({FOLVANTA_E2E_PROGRAM, "--download-dir", folder.string()}, true);
  folvanta.type("0\n0\n0\nd\n0\n\nb\nb\nq\n");
  const std::string output = folvanta.read_all_output();
  EXPECT_EQ(folvanta.wait(), 0);
  EXPECT_NE(output.find("已保存到: " + (folder / "星渊剑主.txt").string() + " (4.21 MB)"),
            output.npos)
      << output;
  EXPECT_FALSE(browser.started());
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"星渊剑主.txt"});
}

TEST(EndToEnd, OnATerminalADownloadRedrawsOneProgressLine) {
  std::filesystem::create_directories(state_dir);
  std::filesystem::remove(state_dir + "/requests.log");
  sample_site site(site_place);
  const user_session headless(user_session::no_desktop);

  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(FOLVANTA_E2E_PROGRAM, FOLVANTA_E2E_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  // The terminal keeps typed lines until the program reads them (and echoes them at once).
  ASSERT_EQ(write(terminal, saving_road.data(), saving_road.size()),
            static_cast<ssize_t>(saving_road.size()));
  std::string output;
  char buffer[65536];
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;  // EIO: the program has closed the terminal
    output.append(buffer, static_cast<std::size_t>(got));
  }
  close(terminal);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // A size known: percentage, bytes of the whole, speed and time left, ending at 100 %.
  EXPECT_NE(output.find("\r星渊剑主.txt"), output.npos) << output;
  EXPECT_NE(output.find("100.0%  4.21 MB / 4.21 MB"), output.npos) << output;
  EXPECT_NE(
      output.find("剩余    0:00\r\n已保存到: " + (headless.downloads() / "星渊剑主.txt").string()),
      output.npos)
      << output;
  // No size given: bytes and speed only.
  const std::size_t streamed = output.find("\r10482-sample.txt");
  ASSERT_NE(streamed, output.npos) << output;
  const std::string last_line = output.substr(output.rfind("\r10482-sample.txt"));
  EXPECT_TRUE(last_line.starts_with("\r10482-sample.txt          2.11 MB")) << last_line;
  EXPECT_EQ(last_line.substr(0, last_line.find("\r\n")).find('%'), std::string::npos);
  EXPECT_EQ(names_in(headless.downloads()),
            (std::vector<std::string>{"10482-sample.txt", "星渊剑主.txt"}));
}

}  // namespace
}  // namespace folvanta::testing
