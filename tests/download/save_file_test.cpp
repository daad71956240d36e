// Saving a picked file: whole or not at all under its name, resumed where a broken transfer
// stopped, never over another file, with one line that says what happened.
#include "download/save_file.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "download/progress.h"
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
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<char>(seed >> 24);
  }
  return bytes;
}

constexpr std::size_t megabyte = 1024 * 1024;

class SaveFile : public ::testing::Test {
 protected:
  SaveFile() {
    settings.origin = server.origin();
    settings.ca_certificates = server.ca_certificates();
  }

  std::string address(const std::string& path) const { return server.origin() + path; }
  std::string referer() const { return server.origin() + "/download/1.html"; }

  std::string save(const std::string& path, const std::string& title = "书名") {
    std::istringstream in;
    written.str("");
    console io(in, written, false);
    return save_file(
        io, settings,
        {.address = address(path), .referer = referer(), .title = title, .folder = folder.path()});
  }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      names.push_back(entry.path().filename().string());
    }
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
  std::string saved(const std::string& name, std::size_t size) const {
    return "已保存到: " + path_of(name) + " (" + format_size(size) + ")";
  }
  std::string kept(const std::string& name, bool resumable) const {
    return "; 未完成的文件保留为 " + path_of(name + ".part") +
           (resumable ? ", 再次选择此条目即可续传" : "");
  }

  testing::https_fixture server;
  testing::temporary_folder folder;
  site_settings settings;
  std::ostringstream written;
};

TEST_F(SaveFile, EveryKindOfBodyIsSavedWholeAsItsBytes) {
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
  const std::string empty;
  const std::pair<std::string, const std::string&> cases[] = {
      {"book.bin", binary},   {"chunked.bin", binary}, {"text.txt", text},
      {"packed.txt", packed}, {"empty.txt", empty},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_EQ(save("/f/" + name), saved(name, bytes.size())) << name;
    EXPECT_EQ(written.str(), "正在下载: " + address("/f/" + name) + "\n");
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
    EXPECT_EQ(save("/get.php"), saved(name, 3)) << name;
    std::filesystem::remove(folder.path() / name);
  }
  server.serve_file("/get.php", {.content = "书", .content_type = "text/plain"});
  EXPECT_EQ(save("/get.php", "星渊/剑主"), saved("星渊／剑主.txt", 3));
  server.serve_file("/files/书.txt", {.content = "书"});  // the library routes decoded paths
  EXPECT_EQ(save("/files/%E4%B9%A6.txt"), saved("书.txt", 3));
  EXPECT_EQ(files(), (std::vector<std::string>{"书.txt", "星渊／剑主.txt"}));
}

TEST_F(SaveFile, AnotherFileOfTheSameNameIsNeverOverwritten) {
  std::ofstream(folder.path() / "书.txt") << "mine";
  server.serve_file(
      "/f/a", {.content = "book",
               .headers = {{"Content-Disposition", "attachment; filename*=UTF-8''%E4%B9%A6.txt"}}});
  EXPECT_EQ(save("/f/a"), saved("书 (1).txt", 4));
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
  const auto breaking = [&](fixture_file file) {
    file.cut_at = megabyte;
    file.cuts = 1;
    return file;
  };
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
      {"chunked",
       breaking({.content = first, .headers = {{"ETag", "\"v1\""}}, .chunked = true}),
       {},
       true,
       "\"v1\"",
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
    const std::string name = std::string(c.what) == "Chinese name" ? "书.txt" : "book.bin";
    server.serve_file("/f/book.bin", c.before);
    const std::string broken = save("/f/book.bin");
    EXPECT_TRUE(broken.starts_with("下载失败: ")) << c.what << broken;
    EXPECT_TRUE(broken.ends_with(kept(name, c.resumable))) << c.what << broken;
    EXPECT_EQ(files(), (std::vector<std::string>{name + ".part", name + ".part.resume"})) << c.what;
    const std::string part = read(name + ".part");
    EXPECT_EQ(part.size(), megabyte) << c.what;
    EXPECT_TRUE(first.starts_with(part)) << c.what;

    if (c.after) server.serve_file("/f/book.bin", *c.after);
    EXPECT_EQ(save("/f/book.bin"), saved(name, c.result.size())) << c.what;
    EXPECT_EQ(files(), std::vector<std::string>{name}) << c.what;
    EXPECT_TRUE(read(name) == c.result) << c.what;
    const httplib::Headers asked = server.requests().back().headers;
    if (c.if_range.empty()) {
      EXPECT_FALSE(asked.contains("Range")) << c.what;
    } else {
      EXPECT_EQ(asked.find("Range")->second, "bytes=" + std::to_string(part.size()) + "-")
          << c.what;
      EXPECT_EQ(asked.find("If-Range")->second, c.if_range) << c.what;
    }
    std::filesystem::remove(folder.path() / name);
  }
}

TEST_F(SaveFile, FailuresSayWhyAndLeaveNothingBehind) {
  server.serve("/f/broken", {.status = 500, .body = "oops"});
  for (int n = 0; n < 6; ++n) {
    server.serve(
        "/loop/" + std::to_string(n) + ".txt",
        {.status = 302, .headers = {{"Location", "/loop/" + std::to_string(n + 1) + ".txt"}}});
  }
  server.serve("/f/ftp", {.status = 302, .headers = {{"Location", "ftp://127.0.0.1/book.txt"}}});
  const std::pair<std::string, std::string> cases[] = {
      {"/f/missing.txt", "下载失败: 服务器回应 404"},
      {"/f/broken", "下载失败: 服务器回应 500"},
      {"/loop/0.txt", "下载失败: Maximum (5) redirects followed"},
      {"/f/ftp", "下载失败: "},
  };
  for (const auto& [path, line] : cases) {
    EXPECT_TRUE(save(path).starts_with(line)) << path;
    EXPECT_EQ(files(), std::vector<std::string>{}) << path;
  }
  // Five redirects are followed; the name comes from where they end.
  server.serve_file("/loop/5.txt", {.content = "end", .headers = {{"ETag", "\"e\""}}});
  EXPECT_EQ(save("/loop/0.txt"), saved("5.txt", 3));
  EXPECT_EQ(server.requests().back().headers.find("Referer")->second, referer());
}

TEST_F(SaveFile, APartThatIsWholeAlreadyIsFinishedWithoutFetchingItAgain) {
  const std::string content = file_bytes(100 * 1024, 4);
  server.serve_file("/f/book.bin", {.content = content, .headers = {{"ETag", "\"v1\""}}});
  std::ofstream(folder.path() / "book.bin.part", std::ios::binary) << content;
  std::ofstream(folder.path() / "book.bin.part.resume")
      << "folvanta-resume 1\naddress=" << address("/f/book.bin") << "\nvalidator=\"v1\"\n";
  EXPECT_EQ(save("/f/book.bin"), saved("book.bin", content.size()));
  EXPECT_EQ(files(), std::vector<std::string>{"book.bin"});
  EXPECT_TRUE(read("book.bin") == content);
  // One request, for what lies past the end (416, "bytes */SIZE"), and no second one.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests().front().headers.find("Range")->second,
            "bytes=" + std::to_string(content.size()) + "-");
}

TEST_F(SaveFile, AStalledTransferGivesUpAfterTheStallTimeoutAndKeepsItsPart) {
  settings.stall_timeout = 1s;
  testing::fault_server stalling(testing::fault::stall, server.authority());
  std::istringstream in;
  console io(in, written, false);
  const std::string result = save_file(io, settings,
                                       {.address = stalling.origin() + "/book.txt",
                                        .referer = referer(),
                                        .title = "书名",
                                        .folder = folder.path()});
  EXPECT_EQ(result, "下载失败: 连接停滞, 1 秒内没有收到数据" + kept("book.txt", false));
  EXPECT_EQ(read("book.txt.part"), "<html>");
}

TEST(SaveFileThroughAProxy, TheProxySettingCarriesTheDownloadAsItCarriesThePages) {
  // A name that resolves nowhere (RFC 6761): only the proxy gets there.
  testing::https_fixture server({"DNS:folvanta.test"});
  server.serve_file("/f/book.txt", {.content = "第一章"});
  const std::string tunnel = "folvanta.test:" + std::to_string(server.port());
  testing::tunnel_proxy proxy(testing::proxy_protocol::http_connect);
  const testing::temporary_folder folder;
  site_settings settings;
  settings.ca_certificates = server.ca_certificates();
  settings.proxy = proxy.address("http");
  std::istringstream in;
  std::ostringstream out;
  console io(in, out, false);
  EXPECT_EQ(save_file(io, settings,
                      {.address = "https://" + tunnel + "/f/book.txt",
                       .referer = "https://" + tunnel + "/download/1.html",
                       .title = "书",
                       .folder = folder.path()}),
            "已保存到: " + (folder.path() / "book.txt").string() + " (9 B)");
  EXPECT_EQ(proxy.tunnels(), std::vector<std::string>{tunnel});
}

TEST_F(SaveFile, AFileSizeLimitFailsTheWriteAndNoFileClaimsToBeComplete) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child needs a server of its own
  server.serve_file("/f/big.bin",
                    {.content = file_bytes(4 * megabyte, 5), .headers = {{"ETag", "\"v1\""}}});
  const auto in_a_child_with_a_write_limit = [&] {
    const platform::interrupt_handling signals;  // SIGXFSZ ignored, as in the program
    const rlimit limit{megabyte, megabyte};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string result = save("/f/big.bin");
    const bool as_expected =
        result == "下载失败: 无法写入文件: 文件超过了系统允许的大小" + kept("big.bin", true) &&
        files() == std::vector<std::string>{"big.bin.part", "big.bin.part.resume"};
    std::cerr << result;
    // The child's own folder and CA file: their destructors never run.
    std::filesystem::remove_all(folder.path());
    std::filesystem::remove(server.ca_file());
    std::_Exit(as_expected ? 0 : 1);
  };
  EXPECT_EXIT(in_a_child_with_a_write_limit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace folvanta
