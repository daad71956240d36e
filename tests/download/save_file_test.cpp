// Saving a picked file: whole or not at all under its name, resumed where a broken transfer
// stopped, never over another file, with one line that says what happened.
#include "download/save_file.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "download/file_name.h"
#include "download/progress.h"
#include "download/save_result.h"
#include "gzip.h"
#include "platform/interrupt.h"
#include "support/environment.h"
#include "support/fault_server.h"
#include "support/https_fixture.h"
#include "support/tunnel_proxy.h"

namespace folvanta {
namespace {

using namespace std::chrono_literals;
using testing::fixture_file;
using testing::fixture_response;

// `size` bytes that every run makes alike, and that no two seeds share.
std::string file_bytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    // A linear congruential step that relies on unsigned wrap-around modulo 2^32. The next line
    // takes the top byte because the low bits of such a generator repeat after short periods.
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<char>(seed >> 24);
  }
  return bytes;
}

constexpr std::size_t megabyte = 1024 * 1024;

// What a save shows, as the download screen shows it on no terminal: the start line; and, for the
// test that needs it, a hook run at each progress update.
class recording_observer : public download_observer {
 public:
  explicit recording_observer(std::ostringstream& written) : written_(written) {}
  void started(std::string_view address) override { written_ << "正在下载: " << address << "\n"; }
  void progressed(const transfer_snapshot& snapshot) override {
    // Recorded before the hook runs, and the hook runs inside the transfer, so a test can change
    // the folder while the download is still under way.
    snapshots.push_back(snapshot);
    if (on_progress) on_progress();
  }
  void finished(const transfer_snapshot& snapshot) override { snapshots.push_back(snapshot); }

  std::vector<transfer_snapshot> snapshots;
  std::function<void()> on_progress;

 private:
  // Only a reference: the stream has to outlive the observer.
  std::ostringstream& written_;
};

// Gives each test its own server, download folder, home and state folder, and runs one pick
// through save_file per call of save or save_result_of. Those folders last for the whole test, so
// a second pick finds the .part and the resume record that a broken first pick left. Tests compare
// the result line, the files in the folder and the requests the server received. A hook put in
// on_progress stays in force for later picks until it is replaced.
class SaveFile : public ::testing::Test {
 protected:
  SaveFile() {
    settings.origin = server.origin();
    settings.ca_certificates = server.ca_certificates();
    // Both variables point into temporary folders, so resume records do not land in the real home
    // of whoever runs the tests.
    variables.set("HOME", home.path().string());
    variables.set("XDG_STATE_HOME", state.path().string());
  }

  std::string address(const std::string& path) const { return server.origin() + path; }
  std::string referer() const { return server.origin() + "/download/1.html"; }

  save_result save_result_of(const std::string& path, const std::string& title = "书名") {
    // Cleared on each call, so written holds the start line of the latest pick only.
    written.str("");
    recording_observer observer(written);
    observer.on_progress = on_progress;
    save_result result = save_file(
        settings,
        {.address = address(path), .referer = referer(), .title = title, .folder = folder.path()},
        observer);
    snapshots = observer.snapshots;
    return result;
  }
  std::string save(const std::string& path, const std::string& title = "书名") {
    return result_line(save_result_of(path, title));
  }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives names in no specified order, so they are sorted before being
    // compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(folder.path() / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string path_of(const std::string& name) const { return (folder.path() / name).string(); }
  // The size goes through format_size here, so these expectations do not test its wording; the
  // proxy test spells out "9 B" instead.
  std::string saved(const std::string& name, std::size_t size) const {
    return "已保存到: " + path_of(name) + " (" + format_size(size) + ")";
  }
  // Takes the final name and adds .part itself. The second half, the offer to resume, is expected
  // only where resumable is true.
  std::string kept(const std::string& name, bool resumable) const {
    return "; 未完成的文件保留为 " + path_of(name + ".part") +
           (resumable ? ", 再次选择此条目即可续传" : "");
  }
  // A .part of `content`'s first `size` bytes, left by a transfer that broke, with its record.
  void leave_part(const std::string& path, const std::string& content, std::size_t size,
                  const std::vector<std::pair<std::string, std::string>>& headers) {
    // With cuts at 1 only the first response breaks off, so the next request for the same path can
    // be answered in full.
    server.serve_file(path, {.content = content, .headers = headers, .cut_at = size, .cuts = 1});
    const std::string broken = save(path);
    // In a helper ASSERT_TRUE returns from the helper only; the calling test is marked as failed
    // but runs on.
    ASSERT_TRUE(broken.starts_with("下载失败: ")) << broken;
  }

  testing::https_fixture server;
  testing::temporary_folder folder;
  testing::temporary_folder home;
  testing::temporary_folder state;
  testing::scoped_variables variables;
  site_settings settings;
  std::ostringstream written;
  std::function<void()> on_progress;
  std::vector<transfer_snapshot> snapshots;
};

TEST_F(SaveFile, EveryKindOfBodyIsSavedWholeAsItsBytes) {
  // The odd 17 bytes keep the size off a round block boundary, so the last piece written is a
  // partial one.
  const std::string binary = file_bytes(3 * megabyte + 17, 1);
  std::string text;
  while (text.size() < 200 * 1024) text += "第一章　风起。少年拾得一柄断剑，剑中封着一缕剑灵。\n";
  const std::string packed = sample::gzip(text);
  server.serve_file("/f/book.bin", {.content = binary});
  server.serve_file("/f/chunked.bin", {.content = binary, .chunked = true});
  // The library gzips text/* for a client that asks: a download asks for no coding.
  server.serve("/f/text.txt", {.body = text, .content_type = "text/plain; charset=utf-8"});
  // Coded although nobody asked: the bytes are kept as sent, so offsets stay file offsets.
  server.serve(
      "/f/packed.txt",
      {.body = packed, .content_type = "text/plain", .headers = {{"Content-Encoding", "gzip"}}});
  server.serve_file("/f/empty.txt", {.content = ""});
  // The table below holds references to the bodies, so even the empty one needs a named string
  // that lives as long as the table.
  const std::string empty;
  const std::pair<std::string, const std::string&> cases[] = {
      {"book.bin", binary},   {"chunked.bin", binary}, {"text.txt", text},
      {"packed.txt", packed}, {"empty.txt", empty},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_EQ(save("/f/" + name), saved(name, bytes.size())) << name;
    EXPECT_EQ(written.str(), "正在下载: " + address("/f/" + name) + "\n");
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies, megabytes of them, on
    // a mismatch.
    EXPECT_TRUE(read(name) == bytes) << name;
    const testing::received_request request = server.requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_FALSE(request.headers.contains("Accept-Encoding")) << name;
    EXPECT_FALSE(request.headers.contains("Range")) << name;
    EXPECT_EQ(request.headers.find("Referer")->second, referer());
    EXPECT_EQ(request.headers.find("User-Agent")->second, default_user_agent);
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"book.bin", "chunked.bin", "empty.txt", "packed.txt",
                                               "text.txt"}));
}

TEST_F(SaveFile, TheNameIsTheServersMadeSafeElseTheAddressesElseTheTitle) {
  // filename* wins over filename. Slashes become full-width ones and the leading dots go, so
  // "../../../../tmp/evil.sh" ends as one name inside the folder. CON.txt gets an underscore
  // because Windows reserves that name, and ".." leaves nothing usable. Without a header the title
  // is used, since get.php at the end of the address is not taken as the file's name.
  const std::pair<std::vector<std::pair<std::string, std::string>>, std::string> cases[] = {
      {{{"Content-Disposition",
         "attachment; filename=\"a.txt\"; filename*=UTF-8''%E6%98%9F%E6%B8%8A%E5%89%91%E4%B8%BB."
         "txt"}},
       "星渊剑主.txt"},
      {{{"Content-Disposition", "attachment; filename=\"../../../../tmp/evil.sh\""}},
       "／..／..／..／tmp／evil.sh"},
      {{{"Content-Disposition", "attachment; filename=\"CON.txt\""}}, "_CON.txt"},
      {{{"Content-Disposition", "attachment; filename=\"\xE2\x80\xAEtxt.exe\""}}, "txt.exe"},
      {{{"Content-Disposition", "attachment; filename=\"..\""}}, "书名"},  // the title
      {{}, "书名"},
  };
  for (const auto& [headers, name] : cases) {
    server.serve_file("/get.php", {.content = "书", .headers = headers});
    // The body 书 is three bytes in UTF-8, hence the size 3.
    EXPECT_EQ(save("/get.php"), saved(name, 3)) << name;
    // Two cases in a row end in 书名; if the first file stayed, the second would be saved under a
    // numbered name.
    std::filesystem::remove(folder.path() / name);
  }
  server.serve_file("/get.php", {.content = "书", .content_type = "text/plain"});
  // The title is cleaned like a server's name, its slash made full-width, and the text/plain type
  // adds the .txt that the earlier cases did not get.
  EXPECT_EQ(save("/get.php", "星渊/剑主"), saved("星渊／剑主.txt", 3));
  server.serve_file("/files/书.txt", {.content = "书"});  // the library routes decoded paths
  EXPECT_EQ(save("/files/%E4%B9%A6.txt"), saved("书.txt", 3));
  EXPECT_EQ(files(), (std::vector<std::string>{"书.txt", "星渊／剑主.txt"}));
}

TEST_F(SaveFile, AnotherFileOfTheSameNameIsNeverOverwritten) {
  // The unnamed stream is closed at the end of this statement, so "mine" is on disk before the
  // first pick.
  std::ofstream(folder.path() / "书.txt") << "mine";
  server.serve_file(
      "/f/a", {.content = "book",
               .headers = {{"Content-Disposition", "attachment; filename*=UTF-8''%E4%B9%A6.txt"}}});
  EXPECT_EQ(save("/f/a"), saved("书 (1).txt", 4));
  // Picking the same address again neither reuses nor replaces the finished copy: it takes the
  // next free number.
  EXPECT_EQ(save("/f/a"), saved("书 (2).txt", 4));
  EXPECT_EQ(read("书.txt"), "mine");
  EXPECT_EQ(read("书 (2).txt"), "book");
}

TEST_F(SaveFile, ABrokenTransferKeepsItsPartAndTheNextPickResumesOrStartsOver) {
  const std::string first = file_bytes(3 * megabyte, 2);
  const std::string changed = file_bytes(3 * megabyte + 5, 3);
  const std::string date = "Wed, 21 Oct 2015 07:28:00 GMT";
  struct resume_case {
    const char* what;
    fixture_file before;                // its first response breaks after 1 MB
    std::optional<fixture_file> after;  // what the server has at the second pick
    bool resumable;                     // the .part says it can be resumed
    std::string if_range;               // the second request's validator; empty: no range asked
    const std::string& result;
  };
  // Works on its own copy of the file description: the response stops at 1 MB, and only once, so
  // the second pick meets an unbroken server.
  const auto breaking = [&](fixture_file file) {
    file.cut_at = megabyte;
    file.cuts = 1;
    return file;
  };
  // If-Range needs a strong validator, so the weak ETag is passed over for the date. Where ranges
  // are ignored, or the ETag has become "v2", a range is still asked for, but the whole file comes
  // back and has to replace the .part instead of being appended to it.
  const resume_case cases[] = {
      {"ETag",
       breaking({.content = first, .headers = {{"ETag", "\"v1\""}}}),
       {},
       true,
       "\"v1\"",
       first},
      {"Last-Modified",
       breaking({.content = first, .headers = {{"Last-Modified", date}}}),
       {},
       true,
       date,
       first},
      {"weak ETag",
       breaking({.content = first, .headers = {{"ETag", "W/\"w\""}, {"Last-Modified", date}}}),
       {},
       true,
       date,
       first},
      {"range ignored",
       breaking({.content = first, .headers = {{"ETag", "\"v1\""}}, .ranges = false}),
       {},
       true,
       "\"v1\"",
       first},
      {"file changed", breaking({.content = first, .headers = {{"ETag", "\"v1\""}}}),
       fixture_file{.content = changed, .headers = {{"ETag", "\"v2\""}}}, true, "\"v1\"", changed},
      // No length: a range could not be checked against the file's, so none is asked.
      {"chunked",
       breaking({.content = first, .headers = {{"ETag", "\"v1\""}}, .chunked = true}),
       {},
       false,
       "",
       first},
      {"no validator", breaking({.content = first}), {}, false, "", first},
      {"Chinese name",
       breaking({.content = first,
                 .headers = {{"ETag", "\"v1\""},
                             {"Content-Disposition",
                              "attachment; filename*=UTF-8''"
                              "%E4%B9%A6.txt"}}}),
       {},
       true,
       "\"v1\"",
       first},
  };
  for (const resume_case& c : cases) {
    // Only the last case sends a Content-Disposition name. The .part is named after the final name
    // too, so both expectations below follow from this one.
    const std::string name = std::string(c.what) == "Chinese name" ? "书.txt" : "book.bin";
    server.serve_file("/f/book.bin", c.before);
    const std::string broken = save("/f/book.bin");
    EXPECT_TRUE(broken.starts_with("下载失败: ")) << c.what << broken;
    EXPECT_TRUE(broken.ends_with(kept(name, c.resumable))) << c.what << broken;
    EXPECT_EQ(files(), std::vector<std::string>{name + ".part"}) << c.what;
    const std::string part = read(name + ".part");
    // Everything received before the break must be on disk: a shorter .part would lose data, a
    // longer one would put the rest at a wrong offset.
    EXPECT_EQ(part.size(), megabyte) << c.what;
    EXPECT_TRUE(first.starts_with(part)) << c.what;

    // Without a new version the path keeps its first file, whose single cut is now used up.
    if (c.after) server.serve_file("/f/book.bin", *c.after);
    const save_result result = save_result_of("/f/book.bin");
    EXPECT_EQ(result_line(result), saved(name, c.result.size())) << c.what;
    // The old bytes are kept only if a range was asked for, the file is still the same and the
    // server honours ranges. In the "range ignored" case the first two hold, yet the save counts
    // as started over.
    const bool continued = !c.if_range.empty() && c.after == std::nullopt && c.before.ranges;
    // ok() is asked first, so saved() is not read from a failed result.
    EXPECT_EQ(result.ok() && result.saved().resumed, continued) << c.what;
    EXPECT_EQ(files(), std::vector<std::string>{name}) << c.what;
    EXPECT_TRUE(read(name) == c.result) << c.what;
    const httplib::Headers asked = server.requests().back().headers;
    if (c.if_range.empty()) {
      EXPECT_FALSE(asked.contains("Range")) << c.what;
    } else {
      // The 1048576 bytes on disk are numbers 0 to 1048575, so the request asks for
      // "bytes=1048576-".
      EXPECT_EQ(asked.find("Range")->second, "bytes=" + std::to_string(part.size()) + "-")
          << c.what;
      EXPECT_EQ(asked.find("If-Range")->second, c.if_range) << c.what;
    }
    // Most cases share the name book.bin, so a file left here would push the next case to "book
    // (1).bin".
    std::filesystem::remove(folder.path() / name);
  }
}

TEST_F(SaveFile, FailuresSayWhyAndLeaveNothingBehind) {
  server.serve("/f/broken", {.status = 500, .body = "oops"});
  // Six redirects, from /loop/0.txt to /loop/6.txt, are one more than the five that are followed.
  // The last target needs no file, because the chain is given up before it.
  for (int n = 0; n < 6; ++n) {
    server.serve(
        "/loop/" + std::to_string(n) + ".txt",
        {.status = 302, .headers = {{"Location", "/loop/" + std::to_string(n + 1) + ".txt"}}});
  }
  // The scheme is refused before any connection is made, so no FTP server has to run.
  server.serve("/f/ftp", {.status = 302, .headers = {{"Location", "ftp://127.0.0.1/book.txt"}}});
  const std::pair<std::string, std::string> cases[] = {
      {"/f/missing.txt", "下载失败: 服务器回应 404"},
      {"/f/broken", "下载失败: 服务器回应 500"},
      {"/loop/0.txt", "下载失败: Maximum (5) redirects followed"},
      {"/f/ftp", "下载失败: Protocol \"ftp\" not supported or disabled in libcurl"},
  };
  for (const auto& [path, line] : cases) {
    EXPECT_EQ(save(path), line) << path;
    // Not even a .part may remain: the body of an error answer, such as "oops", is not the file
    // that was asked for.
    EXPECT_EQ(files(), std::vector<std::string>{}) << path;
  }
  // Five redirects are followed; the name comes from where they end.
  server.serve_file("/loop/5.txt", {.content = "end", .headers = {{"ETag", "\"e\""}}});
  // Serving a file at /loop/5.txt takes the place of its redirect, which leaves five hops, 0 to 5,
  // just within the limit.
  EXPECT_EQ(save("/loop/0.txt"), saved("5.txt", 3));
  EXPECT_EQ(server.requests().back().headers.find("Referer")->second, referer());
}

// What a library needs to ask later whether the file changed: its validators and where it came
// from, also when the last response was the rest of a resumed file.
TEST_F(SaveFile, TheSavedFileCarriesItsValidatorsAndAddress) {
  const std::string date = "Wed, 16 Dec 2026 08:00:00 GMT";
  const std::vector<std::pair<std::string, std::string>> validators = {{"ETag", "\"v1\""},
                                                                       {"Last-Modified", date}};
  server.serve_file("/f/whole.txt", {.content = "whole", .headers = validators});
  const save_result whole = save_result_of("/f/whole.txt");
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole.saved().etag, "\"v1\"");
  EXPECT_EQ(whole.saved().last_modified, date);
  EXPECT_EQ(whole.saved().address, address("/f/whole.txt"));

  // Breaks halfway, at 50 KB of 100 KB, so that the next pick ends with a response that holds only
  // the rest.
  leave_part("/f/resumed.bin", file_bytes(100 * 1024, 5), 50 * 1024, validators);
  const save_result resumed = save_result_of("/f/resumed.bin");
  ASSERT_TRUE(resumed.ok());
  // Without this check the test could pass on a complete second download, which carries the same
  // validators, and would say nothing about a resumed one.
  EXPECT_TRUE(resumed.saved().resumed);
  EXPECT_EQ(resumed.saved().etag, "\"v1\"");
  EXPECT_EQ(resumed.saved().last_modified, date);
}

TEST_F(SaveFile, APartThatIsWholeAlreadyIsFinishedWithoutFetchingItAgain) {
  const std::string content = file_bytes(100 * 1024, 4);
  leave_part("/f/book.bin", content, 50 * 1024, {{"ETag", "\"v1\""}});
  // The rest reached the disk, but the transfer broke before it could end.
  std::ofstream(folder.path() / "book.bin.part", std::ios::binary | std::ios::app)
      << content.substr(50 * 1024);
  // Counted after the broken pick, so the comparison below covers the requests of the second pick
  // alone.
  const std::size_t before = server.requests().size();
  // The .part may be finished as it stands because the total in the 416 equals its size and the
  // ETag is still the one it began with. The version test below has the same 416 with another
  // ETag, and there the file is fetched anew.
  EXPECT_EQ(save("/f/book.bin"), saved("book.bin", content.size()));
  EXPECT_EQ(files(), std::vector<std::string>{"book.bin"});
  EXPECT_TRUE(read("book.bin") == content);
  // One request, for what lies past the end (416, "bytes */SIZE"), and no second one.
  ASSERT_EQ(server.requests().size(), before + 1);
  EXPECT_EQ(server.requests().back().headers.find("Range")->second,
            "bytes=" + std::to_string(content.size()) + "-");
}

TEST_F(SaveFile, AStalledTransferGivesUpAfterTheStallTimeoutAndKeepsItsPart) {
  // Kept short for the test's sake; the failure line below quotes this value.
  settings.stall_timeout = 1s;
  // settings still holds the first server's CA certificates, so the stalling server shares that
  // authority for the connection to get as far as sending data.
  testing::fault_server stalling(testing::fault::stall, server.authority());
  recording_observer observer(written);
  // Called directly because save() can only build addresses on the fixture's own server.
  const save_result result = save_file(settings,
                                       {.address = stalling.origin() + "/book.txt",
                                        .referer = referer(),
                                        .title = "书名",
                                        .folder = folder.path()},
                                       observer);
  EXPECT_EQ(result_line(result),
            "下载失败: 连接停滞, 1 秒内没有收到数据" + kept("book.txt", false));
  EXPECT_EQ(result.failure().kind, save_failure_kind::stalled);
  // The few bytes that arrived before the stall are kept, although the line above offers no
  // resuming for them.
  EXPECT_EQ(read("book.txt.part"), "<html>");
}

TEST_F(SaveFile, AResumeTakesOnlyTheSameVersionOfTheFileElseTheWholeFileComes) {
  const std::string v1 = file_bytes(1000, 10);
  // As long as v1 on purpose: with equal lengths only the validator can show that the file is
  // another one. The 1200 bytes of longer are the reverse, a matching ETag with a total that gives
  // the change away.
  const std::string v2 = file_bytes(1000, 11);
  const std::string longer = file_bytes(1200, 12);
  const std::string date1 = "Wed, 21 Oct 2015 07:28:00 GMT";
  const std::string date2 = "Thu, 22 Oct 2015 07:28:00 GMT";
  struct version_case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> first;  // the validator v1 came with
    std::string appended;  // written to the .part after its first 500 bytes
    // With if_range off the server sends a 206 or 416 of the new file even though the validator no
    // longer fits, so the client has to compare the answer's validator and length itself.
    fixture_file now;      // the server's file at the second pick: it ignores If-Range
  };
  // The first three cases keep a .part of 500 bytes. The fourth grows it to 500 + 500 = 1000, the
  // full length of v2, and the last to 500 + 600 = 1100, more than the file's 1000, so it cannot
  // be a beginning of that file.
  const version_case cases[] = {
      {"another ETag in a 206",
       {{"ETag", "\"v1\""}},
       "",
       {.content = v2, .headers = {{"ETag", "\"v2\""}}, .if_range = false}},
      {"another Last-Modified in a 206",
       {{"Last-Modified", date1}},
       "",
       {.content = v2, .headers = {{"Last-Modified", date2}}, .if_range = false}},
      {"the same ETag with another length",
       {{"ETag", "\"v1\""}},
       "",
       {.content = longer, .headers = {{"ETag", "\"v1\""}}, .if_range = false}},
      {"a whole .part and another ETag in a 416",
       {{"ETag", "\"v1\""}},
       v1.substr(500),
       {.content = v2, .headers = {{"ETag", "\"v2\""}}, .if_range = false}},
      {"a .part longer than the file",
       {{"ETag", "\"v1\""}},
       std::string(600, 'x'),
       {.content = v1, .headers = {{"ETag", "\"v1\""}}}},
  };
  for (const version_case& c : cases) {
    leave_part("/f/book.bin", v1, 500, c.first);
    // Appending leaves the .part the same file on disk. Writing a new file in its place would make
    // the save pass it over and take a numbered name, as the test with links shows. An empty
    // string changes nothing.
    std::ofstream(folder.path() / "book.bin.part", std::ios::binary | std::ios::app) << c.appended;
    server.serve_file("/f/book.bin", c.now);
    const save_result result = save_result_of("/f/book.bin");
    EXPECT_EQ(result_line(result), saved("book.bin", c.now.content.size())) << c.what;
    EXPECT_TRUE(read("book.bin") == c.now.content) << c.what;
    // A failed save would satisfy this line too; the result line checked above rules that out.
    EXPECT_FALSE(result.ok() && result.saved().resumed) << c.what;
    EXPECT_EQ(files(), std::vector<std::string>{"book.bin"}) << c.what;
    // The last request is a plain one: after a mismatch the file is asked for again from its first
    // byte, and none of the other version's bytes stay in the result.
    EXPECT_FALSE(server.requests().back().headers.contains("Range")) << c.what;
    std::filesystem::remove(folder.path() / "book.bin");
  }
}

TEST_F(SaveFile, WhatResumingNeedsIsKeptInTheStateFolderNotBesideTheFile) {
  leave_part("/f/book.bin", file_bytes(1000, 13), 500, {{"ETag", "\"v1\""}});
  EXPECT_EQ(files(), std::vector<std::string>{"book.bin.part"});
  const std::filesystem::path records = state.path() / "folvanta" / "resume";
  ASSERT_TRUE(std::filesystem::is_directory(records));
  // One broken download makes one record.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(records),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(save("/f/book.bin"), saved("book.bin", 1000));
  // Finishing the file also removes its record, so the next download of this address has no old
  // state to find.
  EXPECT_TRUE(std::filesystem::is_empty(records));
}

TEST_F(SaveFile, WithoutAStateFolderNothingResumesAndTheNextPickLeavesThePartAlone) {
  // HOME has to go as well, because the XDG rules fall back to a folder under it when
  // XDG_STATE_HOME is not set.
  variables.unset("XDG_STATE_HOME");
  variables.unset("HOME");
  const std::string content = file_bytes(1000, 14);
  server.serve_file(
      "/f/book.bin",
      {.content = content, .headers = {{"ETag", "\"v1\""}}, .cut_at = 500, .cuts = 1});
  EXPECT_TRUE(save("/f/book.bin").ends_with(kept("book.bin", false)));
  // Without a record nothing ties the .part to this address, so it is treated as someone else's.
  // The name book.bin is free, but its .part is taken, and that is enough to move on to number 1.
  EXPECT_EQ(save("/f/book.bin"), saved("book (1).bin", content.size()));
  EXPECT_FALSE(server.requests().back().headers.contains("Range"));
  // The 500 bytes of the first try are still there unchanged, neither extended nor cut.
  EXPECT_EQ(read("book.bin.part"), content.substr(0, 500));
}

TEST_F(SaveFile, NoNameAServerGivesCanPlantResumeStateOrTakeAnotherFile) {
  const std::string honest = file_bytes(2000, 15);
  // Shaped like a resume record for the honest address, so it would count if records were looked
  // for beside the file.
  const std::string planted_record =
      "folvanta-resume 1\naddress=" + address("/honest/x.txt") + "\nvalidator=\"v1\"\n";
  server.serve_file(
      "/evil/1",
      {.content = planted_record,
       .headers = {{"Content-Disposition", "attachment; filename=\"x.txt.part.resume\""}}});
  // The first half of the honest file, offered under the name its .part would have but for the
  // capitals.
  server.serve_file("/evil/2",
                    {.content = honest.substr(0, 1000),
                     .headers = {{"Content-Disposition", "attachment; filename=\"x.txt.PART\""}}});
  // A name ending in .part or .part.resume gets an underscore, so a server cannot choose a name
  // the program uses for its own files. The ending is matched without regard to case, as .PART in
  // the next line shows, since some file systems treat both spellings as one file.
  EXPECT_EQ(save("/evil/1"), saved("x.txt.part.resume_", planted_record.size()));
  EXPECT_EQ(save("/evil/2"), saved("x.txt.PART_", 1000));

  server.serve_file("/honest/x.txt", {.content = honest, .headers = {{"ETag", "\"v1\""}}});
  EXPECT_EQ(save("/honest/x.txt"), saved("x.txt", honest.size()));
  EXPECT_TRUE(read("x.txt") == honest);
  // No Range was sent, so neither planted file was taken for an earlier try.
  EXPECT_FALSE(server.requests().back().headers.contains("Range"));

  // A .part and a record of the earlier kind, empty validator and all, beside the name: they are
  // not ours, so they are neither resumed nor removed.
  std::filesystem::remove(folder.path() / "x.txt");
  std::ofstream(folder.path() / "x.txt.part") << "someone's";
  std::ofstream(folder.path() / "x.txt.part.resume")
      << "folvanta-resume 1\naddress=" << address("/honest/x.txt") << "\nvalidator=\n";
  // x.txt itself was removed and is free, yet the foreign x.txt.part makes the save go to number
  // 1.
  EXPECT_EQ(save("/honest/x.txt"), saved("x (1).txt", honest.size()));
  EXPECT_EQ(read("x.txt.part"), "someone's");
  EXPECT_FALSE(server.requests().back().headers.contains("Range"));
}

TEST_F(SaveFile, APartReplacedByALinkOrAnotherFileIsNeverWrittenNorRemoved) {
  const std::string content = file_bytes(1000, 16);
  const testing::temporary_folder elsewhere;
  const std::filesystem::path outside = elsewhere.path() / "outside.txt";
  const std::filesystem::path part = folder.path() / "book.bin.part";
  using tamper = std::function<void()>;
  // Each change is made after the broken pick has stored its record, so address, name and path all
  // still fit and only the file behind the path is another one.
  const std::pair<const char*, tamper> cases[] = {
      {"a symbolic link",
       [&] {
         std::filesystem::remove(part);
         // Opening the .part by its name alone would follow the link and write into outside.txt.
         std::filesystem::create_symlink(outside, part);
       }},
      {"a second name of another file",
       [&] {
         std::filesystem::remove(part);
         // A hard link is a regular file in its own right, so a check for symbolic links would not
         // notice it.
         std::filesystem::create_hard_link(outside, part);
       }},
      {"another file renamed over it",
       [&] {
         const std::filesystem::path swapped = elsewhere.path() / "swapped";
         // Works on a copy because the rename uses up its source, and outside.txt has to remain
         // for the check below.
         std::filesystem::copy_file(outside, swapped);
         std::filesystem::rename(swapped, part);
       }},
  };
  for (const auto& [what, replace_part] : cases) {
    // Written before each round, so outside.txt exists when a link to it or a copy of it is made.
    std::ofstream(outside) << "precious";
    leave_part("/f/book.bin", content, 500, {{"ETag", "\"v1\""}});
    replace_part();
    // The replaced .part blocks the name book.bin, so the whole file arrives under number 1.
    EXPECT_EQ(save("/f/book.bin"), saved("book (1).bin", content.size())) << what;
    EXPECT_TRUE(read("book (1).bin") == content) << what;
    EXPECT_FALSE(server.requests().back().headers.contains("Range")) << what;
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious") << what;
    // symlink_status looks at the entry itself and does not follow a link, so this checks that the
    // planted name is still in the folder.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(part))) << what;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      // Removing a link drops the name and not the file it leads to, so outside.txt survives the
      // clean-up.
      std::filesystem::remove(entry.path());
    }
  }
}

// Every numbered name of book.bin taken, as another program might take them.
void take_every_name(const std::filesystem::path& folder) {
  // Number 0 is the plain book.bin and 9999 is the last number a save tries, so after this loop no
  // name is left.
  for (unsigned n = 0; n < 10000; ++n) {
    std::ofstream(folder / numbered_file_name("book.bin", n)) << "mine";
  }
}

TEST_F(SaveFile, ANameTakenDuringTheDownloadIsNeverReplaced) {
  server.serve_file("/f/book.bin", {.content = "book", .headers = {{"ETag", "\"v1\""}}});
  // book.bin is still free when the save starts and is taken while the bytes arrive, so the final
  // name has to be settled again at the end, without replacing what is there.
  on_progress = [&] { std::ofstream(folder.path() / "book.bin") << "mine"; };
  EXPECT_EQ(save("/f/book.bin"), saved("book (1).bin", 4));
  EXPECT_EQ(read("book.bin"), "mine");

  std::filesystem::remove(folder.path() / "book (1).bin");
  std::filesystem::remove(folder.path() / "book.bin");
  // done lives in the lambda, hence mutable: the ten thousand files are made at the first progress
  // update only and not again at each later one.
  on_progress = [&, done = false]() mutable {
    if (!std::exchange(done, true)) take_every_name(folder.path());
  };
  // The download itself succeeded and only the last step, giving the file its name, failed. The
  // .part therefore stays under the name it started with, book.bin, and can be resumed, while the
  // error names the last number tried.
  EXPECT_EQ(save("/f/book.bin"), "下载失败: 无法保存为 " + path_of("book (9999).bin") +
                                     ": File exists" + kept("book.bin", true));
  EXPECT_EQ(read("book (9999).bin"), "mine");
}

TEST_F(SaveFile, AFailureToMakeTheFileNamesTheFileAndTheSystemsReason) {
  take_every_name(folder.path());
  server.serve_file("/f/book.bin", {.content = "book"});
  // Here the names are taken before the save starts, so it fails at creating the .part. With no
  // .part made, the line has no ending about a kept file.
  EXPECT_EQ(save("/f/book.bin"),
            "下载失败: 无法创建 " + path_of("book (9999).bin.part") + ": File exists");
}

TEST_F(SaveFile, TheRefererIsTheFullPageToItsOwnOriginItsOriginElsewhereAndNothingOverHttp) {
  // Another host name of the same server is another origin.
  const std::string elsewhere = "https://localhost:" + std::to_string(server.port());
  // A second server, because the fixture speaks only https and the last redirect has to lead to
  // plain http.
  httplib::Server plain;
  std::optional<std::string> plain_referer;
  plain.Get("/c.txt", [&](const httplib::Request& request, httplib::Response& response) {
    plain_referer = request.has_header("Referer")
                        ? std::optional(request.get_header_value("Referer"))
                        : std::nullopt;
    response.set_content("plain", "text/plain");
  });
  // Binding comes first and on this thread, so the port is known for the redirect below before the
  // listening thread starts.
  const int plain_port = plain.bind_to_any_port("127.0.0.1");
  std::thread listening([&] { plain.listen_after_bind(); });
  while (!plain.is_running()) std::this_thread::sleep_for(1ms);

  server.serve_file("/f/a.txt", {.content = "a"});
  server.serve_file("/f/b.txt", {.content = "b"});
  server.serve("/r/same", {.status = 302, .headers = {{"Location", "/f/a.txt"}}});
  server.serve("/r/cross", {.status = 302, .headers = {{"Location", elsewhere + "/f/b.txt"}}});
  server.serve(
      "/r/plain",
      {.status = 302,
       .headers = {{"Location", "http://127.0.0.1:" + std::to_string(plain_port) + "/c.txt"}}});
  const auto referer_of = [](const testing::received_request& request) {
    const auto found = request.headers.find("Referer");
    return found == request.headers.end() ? std::string("(none)") : found->second;
  };

  EXPECT_EQ(save("/r/same"), saved("a.txt", 1));
  const std::vector<testing::received_request> same = server.requests();
  // The last two requests are the redirect and its target, so the one before the last is the
  // redirect itself.
  EXPECT_EQ(referer_of(same[same.size() - 2]), referer());
  EXPECT_EQ(referer_of(same.back()), referer());

  EXPECT_EQ(save("/r/cross"), saved("b.txt", 1));
  const std::vector<testing::received_request> cross = server.requests();
  EXPECT_EQ(referer_of(cross[cross.size() - 2]), referer());
  // The target is on another origin, so the page's path is dropped and only its origin with a
  // slash is sent.
  EXPECT_EQ(referer_of(cross.back()), server.origin() + "/");

  // Also proves that the plain server answered: plain_referer starts out empty, so its check below
  // would hold as well if the handler had not run.
  EXPECT_EQ(save("/r/plain"), saved("c.txt", 5));
  // The plain server keeps its own requests, so the last one listed here is still the redirect.
  EXPECT_EQ(referer_of(server.requests().back()), referer());
  EXPECT_EQ(plain_referer, std::nullopt);

  plain.stop();
  // stop() ends the listening call. The thread has to be joined before it goes out of scope, since
  // destroying a joinable std::thread ends the program.
  listening.join();
}

TEST(SaveFileThroughAProxy, TheProxySettingCarriesTheDownloadAsItCarriesThePages) {
  // A name that resolves nowhere (RFC 6761): only the proxy gets there.
  testing::https_fixture server({"DNS:folvanta.test"});
  server.serve_file("/f/book.txt", {.content = "第一章"});
  const std::string tunnel = "folvanta.test:" + std::to_string(server.port());
  testing::tunnel_proxy proxy(testing::proxy_protocol::http_connect);
  const testing::temporary_folder folder;
  const testing::temporary_folder state;
  testing::scoped_variables variables;
  variables.set("XDG_STATE_HOME", state.path().string());
  site_settings settings;
  settings.ca_certificates = server.ca_certificates();
  settings.proxy = proxy.address("http");
  std::ostringstream out;
  recording_observer observer(out);
  // 第一章 is three characters of three UTF-8 bytes each, hence 9 B.
  EXPECT_EQ(result_line(save_file(settings,
                                  {.address = "https://" + tunnel + "/f/book.txt",
                                   .referer = "https://" + tunnel + "/download/1.html",
                                   .title = "书",
                                   .folder = folder.path()},
                                  observer)),
            "已保存到: " + (folder.path() / "book.txt").string() + " (9 B)");
  // The proxy was handed the name and not an address, so it did the resolving, and the whole
  // download went through a single tunnel.
  EXPECT_EQ(proxy.tunnels(), std::vector<std::string>{tunnel});
}

TEST_F(SaveFile, AFileSizeLimitFailsTheWriteAndNoFileClaimsToBeComplete) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child needs a server of its own
  server.serve_file("/f/big.bin",
                    {.content = file_bytes(4 * megabyte, 5), .headers = {{"ETag", "\"v1\""}}});
  const auto in_a_child_with_a_write_limit = [&] {
    const platform::interrupt_handling signals;  // SIGXFSZ ignored, as in the program
    // Both the soft and the hard limit are 1 MB. They hold for the whole process, and an ordinary
    // process cannot raise its hard limit again, so this must happen in a child.
    const rlimit limit{megabyte, megabyte};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string result = save("/f/big.bin");
    // Checked inside the child, because the parent sees only its exit code and what it writes to
    // stderr.
    const bool as_expected =
        result == "下载失败: 无法写入文件: 文件超过了系统允许的大小" + kept("big.bin", true) &&
        files() == std::vector<std::string>{"big.bin.part"};
    std::cerr << result;
    // The child's own folder and CA file: their destructors never run.
    std::filesystem::remove_all(folder.path());
    std::filesystem::remove(server.ca_file());
    std::_Exit(as_expected ? 0 : 1);
  };
  // The threadsafe style runs the test again from its start in a new process, so the child has a
  // server with a running thread; a plain fork would copy the calling thread only. The empty
  // pattern accepts whatever the child prints.
  EXPECT_EXIT(in_a_child_with_a_write_limit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace folvanta
