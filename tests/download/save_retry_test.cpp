// Saves through the faulty site: each kind of fault is waited out and the file comes whole.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "download/save_book.h"
#include "support/https_fixture.h"
#include "support/temporary_folder.h"

namespace folvanta {
namespace {

using namespace std::chrono_literals;
using testing::fixture_fault;
using fault_kind = fixture_fault::kind;

// Collects one string per announced retry and ignores the other callbacks, so a test can count the
// retries and read how each was worded.
class retry_lines : public download_observer {
 public:
  void started(std::string_view) override {}
  void progressed(const transfer_snapshot&) override {}
  void finished(const transfer_snapshot&) override {}
  void retrying(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the date form of an HTTP header, always in GMT. The clock is read in whole seconds, so
// the fraction is lost: asked for 2 s at 10.9, it names second 12, which is just 1.1 s away.
std::string http_date_in(std::chrono::seconds from_now) {
  const std::time_t when = std::time(nullptr) + from_now.count();
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&when));
  return text;
}

struct save_run {
  save_result result;
  std::vector<std::string> lines;
};

class SaveRetry : public ::testing::Test {
 protected:
  SaveRetry() {
    reach.origin = server.origin();
    reach.ca_certificates = server.ca_certificates();
    // Shorter than the 1500 ms stall used below, so the client gives up on the stalled transfer
    // before the server resumes it.
    reach.stall_timeout = 1s;
  }
  // Puts the same book at the same address with a new list of faults and saves it once. The tests
  // expect each request to use up one fault, and the plain content to follow when none are left.
  save_run save(std::vector<fixture_fault> faults, retry_settings retry = {}) {
    server.serve_file("/f/book.txt", {.content = content,
                                      .content_type = "text/plain",
                                      .headers = {{"ETag", "\"v1\""}},
                                      .faults = std::move(faults)});
    const download_page page{.address = server.origin() + "/d.html"};
    const download_entry entry{.kind = download_entry::link_kind::web,
                               .address = server.origin() + "/f/book.txt"};
    retry_lines observer;
    book_save saved =
        save_book({.reach = reach, .download_dir = folder.path().string(), .retry = retry}, page,
                  entry, nullptr, observer);
    return {std::move(saved.file), std::move(observer.lines)};
  }

  testing::https_fixture server;
  testing::temporary_folder folder;
  site_settings reach;
  // 600 KiB in two halves of different letters. The faults break off at 100 or 200 KiB, so a
  // resume from a wrong offset would move the change of letter at 300 KiB or alter the length, and
  // the comparison would fail.
  const std::string content = std::string(300 * 1024, 'a') + std::string(300 * 1024, 'b');
};

TEST_F(SaveRetry, EveryKindOfFaultIsWaitedOutAndTheFileComesWhole) {
  // The whole line is given where it is predictable; elsewhere its start is enough, as the wait or
  // the error text may vary. The "(1/3)" also pins the default of three retries.
  const struct {
    const char* name;
    std::vector<fixture_fault> faults;
    std::string first_line;  // its start
    bool resumed;
  } cases[] = {
      {"429 with Retry-After",
       {{.status = 429, .retry_after = "1"}},
       "HTTP 429 from " + server.origin() + "/f/book.txt, trying again in 1 s (1/3)",
       false},
      {"503, backing off", {{.status = 503}}, "HTTP 503 from ", false},
      {"a reset mid-body", {{.what = fault_kind::reset, .at = 200 * 1024}}, "no response (", true},
      {"a stall",
       {{.what = fault_kind::stall, .at = 100 * 1024, .stall_for = 1500ms}},
       "no response (",
       true},
      {"two faults in a row",
       {{.status = 503, .retry_after = "0"}, {.status = 502, .retry_after = "0"}},
       "HTTP 503 from ",
       false},
  };
  for (const auto& c : cases) {
    // This deletes the folder itself, so the save has to create it again, and the count of entries
    // below starts from nothing.
    std::filesystem::remove_all(folder.path());
    const save_run run = save(c.faults);
    ASSERT_TRUE(run.result.ok()) << c.name << ": " << result_line(run.result);
    EXPECT_EQ(read_file(run.result.saved().path), content) << c.name;
    // Only the reset and the stall strike after body bytes have arrived; a refused status leaves
    // nothing to resume from.
    EXPECT_EQ(run.result.saved().resumed, c.resumed) << c.name;
    ASSERT_EQ(run.lines.size(), c.faults.size()) << c.name;
    EXPECT_TRUE(run.lines.front().starts_with(c.first_line)) << c.name << ": " << run.lines.front();
    // The book must be alone: no partial file may stay beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << c.name;
  }
}

TEST_F(SaveRetry, AFileThatChangesBetweenAttemptsComesWholeInItsNewVersion) {
  const std::string next(400 * 1024, 'n');
  // The first attempt breaks off after 200 KiB of "v1". The second asks for the rest, but the
  // server now holds "v2", so those 200 KiB must be dropped and not joined to the new bytes.
  const save_run run = save({{.what = fault_kind::reset, .at = 200 * 1024},
                             {.what = fault_kind::new_version, .content = next, .etag = "\"v2\""}});
  ASSERT_TRUE(run.result.ok()) << result_line(run.result);
  EXPECT_EQ(read_file(run.result.saved().path), next);
  EXPECT_FALSE(run.result.saved().resumed);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // If-Range carries the tag of the first answer, so the server sends a part only if the file is
  // still that version, and otherwise all of it.
  EXPECT_EQ(requests[1].headers.find("If-Range")->second, "\"v1\"");
}

TEST_F(SaveRetry, RetryAfterAsADateIsHonouredAndOnePastTheCapIsAFailure) {
  const auto started = std::chrono::steady_clock::now();
  const save_run dated = save({{.status = 503, .retry_after = http_date_in(2s)}});
  ASSERT_TRUE(dated.result.ok()) << result_line(dated.result);
  // A date two seconds ahead may be little more than one second away once fractions are dropped,
  // hence the bound of 900 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms);
  ASSERT_EQ(dated.lines.size(), 1u);
  EXPECT_NE(dated.lines[0].find("trying again in "), std::string::npos);

  std::filesystem::remove_all(folder.path());
  const save_run capped =
      save({{.status = 429, .retry_after = "300"}}, {.retries = 3, .wait_max = 120s});
  ASSERT_FALSE(capped.result.ok());
  // 300 s exceeds the 120 s cap, so the save fails without announcing a wait, though three retries
  // were left.
  EXPECT_TRUE(capped.lines.empty());
  EXPECT_EQ(capped.result.failure().http_status, 429);
  EXPECT_EQ(result_line(capped.result),
            "下载失败: 服务器回应 429, 站点要求 300 s 后再试, 超过上限 120 s (--retry-wait-max)");
}

TEST_F(SaveRetry, RetriesEndAtTheSettingAndZeroTurnsThemOff) {
  const save_run off = save({{.status = 503}}, {.retries = 0});
  ASSERT_FALSE(off.result.ok());
  EXPECT_TRUE(off.lines.empty());
  // Counted before the second save, which goes to the same server and would add its own requests.
  EXPECT_EQ(server.requests().size(), 1u);

  // Two retries make three attempts, so three faults use them all up. The zero waits keep the test
  // quick.
  const save_run spent = save({{.status = 503, .retry_after = "0"},
                               {.status = 503, .retry_after = "0"},
                               {.status = 503, .retry_after = "0"}},
                              {.retries = 2});
  ASSERT_FALSE(spent.result.ok());
  EXPECT_EQ(spent.lines.size(), 2u);
  EXPECT_TRUE(spent.lines.back().ends_with("(2/2)")) << spent.lines.back();
  EXPECT_EQ(spent.result.failure().http_status, 503);
}

TEST_F(SaveRetry, A404IsNotTriedAgain) {
  // The Retry-After is there to show that the status decides: even an invitation to come back does
  // not make a 404 worth repeating.
  const save_run run = save({{.status = 404, .retry_after = "0"}});
  ASSERT_FALSE(run.result.ok());
  EXPECT_TRUE(run.lines.empty());
}

}  // namespace
}  // namespace folvanta
