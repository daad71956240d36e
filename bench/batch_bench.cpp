// Many books in one run, in the real program against the faulty site (a TLS server on 127.0.0.1):
// a batch of 50 books where every book meets a fault, checked file by file against the site's
// bytes, with the time it waited against what the site asked for; and the peak memory of a
// 10,000-line batch file against a site that answers 404 at once, beside one `get`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/https_fixture.h"
#include "support/temporary_folder.h"

namespace folvanta::bench {
namespace {

using namespace std::chrono_literals;
using testing::child_process;
using testing::fixture_fault;
using testing::fixture_file;
using testing::https_fixture;
using seconds = std::chrono::duration<double>;
using fault = fixture_fault::kind;

constexpr int books = 50;

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct run_result {
  int status = -1;
  std::string output;
  std::string errors;
  seconds took{};
  long peak_kib = 0;
};

// The program with `arguments` on the site `server`, in an empty home, standard error kept.
run_result run(const https_fixture& server, const testing::temporary_folder& home,
               std::vector<std::string> arguments) {
  const std::filesystem::path errors = home.path() / "errors.txt";
  const std::vector<std::string> site = {"--site", server.origin(), "--ca-file", server.ca_file(),
                                         "--no-library"};
  arguments.insert(arguments.end(), site.begin(), site.end());
  // The peak memory as /usr/bin/time reads it: wait4 here would charge the program with this
  // process's memory, which a spawned child shares until it runs its program.
  const std::filesystem::path memory = home.path() / "memory.txt";
  arguments.insert(arguments.begin(),
                   {"/usr/bin/env", "HOME=" + home.path().string(),
                    "XDG_CONFIG_HOME=" + (home.path() / "config").string(),
                    "XDG_STATE_HOME=" + (home.path() / "state").string(), "/usr/bin/time", "-o",
                    memory.string(), "-f", "%M", FOLVANTA_BENCH_PROGRAM});
  arguments.insert(arguments.begin(), {"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", errors.string()});
  const auto start = std::chrono::steady_clock::now();
  child_process program(arguments, true);
  program.type("");
  run_result result;
  result.output = program.read_all_output();
  result.status = program.wait();
  result.took = std::chrono::steady_clock::now() - start;
  // Its last line: a first one says when the status was not 0.
  std::string memory_text = contents(memory);
  while (!memory_text.empty() && memory_text.back() == '\n') memory_text.pop_back();
  result.peak_kib = std::stol("0" + memory_text.substr(memory_text.rfind('\n') + 1));
  result.errors = contents(errors);
  return result;
}

std::string book_text(int n, char version) {
  std::string text;
  while (text.size() < 200 * 1024) {
    text += "第" + std::to_string(n) + "本书, 版本 " + version + ", 第 " +
            std::to_string(text.size()) + " 字节\n";
  }
  return text;
}

// Book n's pages, and its file with one fault of five kinds in turn. What the file holds in the
// end; `asked` gains the Retry-After it sends.
std::string serve_book(https_fixture& server, int n, bool faulty, double& asked) {
  const std::string id = std::to_string(n);
  server.serve_page(
      "/post/" + id + ".html",
      "<h1>书" + id +
          R"(</h1><div id="content"><div></div><div><p></p><p>)"
          "\u3000\u3000小说文件大小：200 KB<br/>作者<br/>描述</p></div></div>"
          R"(<div class="pagefujian"><div class="down_2"><a title="点击下载" href="/download/)" +
          id + R"(.html">下载</a></div></div>)");
  server.serve_page("/download/" + id + ".html",
                    R"(<div class="panel"><div class="panel-body"><span class="downfile">)"
                    R"(<a href="/files/)" +
                        id + R"(.txt">全集</a></span></div></div>)");
  fixture_file file{.content = book_text(n, '1'), .headers = {{"ETag", "\"1\""}}};
  std::string last = file.content;
  if (faulty) {
    switch (n % 5) {
      case 0:
        file.faults = {{.what = fault::status, .status = 429, .retry_after = "1"}};
        asked += 1;
        break;
      case 1:
        file.faults = {{.what = fault::status, .status = 503, .retry_after = "2"}};
        asked += 2;
        break;
      case 2:
        file.faults = {{.what = fault::reset, .at = 64 * 1024}};
        break;
      case 3:
        // Shorter than the stall timeout: waited through, with no retry.
        file.faults = {{.what = fault::stall, .at = 64 * 1024, .stall_for = 300ms}};
        break;
      default:
        last = book_text(n, '2');
        file.faults = {{.what = fault::reset, .at = 64 * 1024},
                       {.what = fault::new_version, .content = last, .etag = "\"2\""}};
    }
  }
  server.serve_file("/files/" + id + ".txt", std::move(file));
  return last;
}

// The waits the program said it took on lines starting with `kind`: "folvanta: HTTP 429 from …,
// trying again in 1.2 s (1/3)".
double waits_said(const std::string& errors, const std::string& kind) {
  double total = 0;
  const std::string mark = "trying again in ";
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(mark);
    if (at != line.npos && line.starts_with("folvanta: " + kind)) {
      total += std::stod(line.substr(at + mark.size()));
    }
  }
  return total;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != text.npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The 50 books once cleanly and once through the faults: what came, and what the faults cost.
void faulty_batch() {
  https_fixture server;
  double asked = 0;
  std::vector<std::string> expected;
  for (int n = 0; n < books; ++n) expected.push_back(serve_book(server, n, false, asked));
  testing::temporary_folder clean_home;
  std::ofstream list(clean_home.path() / "list.txt");
  for (int n = 0; n < books; ++n) list << "/post/" << n << ".html\n";
  list.close();
  const std::string list_file = (clean_home.path() / "list.txt").string();
  const run_result clean =
      run(server, clean_home,
          {"get", "--batch-file", list_file, "--download-dir", (clean_home.path() / "b").string()});

  expected.clear();
  for (int n = 0; n < books; ++n) expected.push_back(serve_book(server, n, true, asked));
  testing::temporary_folder home;
  const std::filesystem::path folder = home.path() / "books";
  const run_result faulty =
      run(server, home, {"get", "--batch-file", list_file, "--download-dir", folder.string()});
  if (!std::filesystem::exists(folder)) {
    std::printf("the faulty batch saved nothing: exit %d\n%s", faulty.status,
                faulty.errors.c_str());
    return;
  }
  int identical = 0;
  for (int n = 0; n < books; ++n) {
    identical += contents(folder / (std::to_string(n) + ".txt")) == expected[n];
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
  // Resume records left in the state folder would be strays too: each goes with its saved file.
  std::size_t records = 0;
  if (std::filesystem::exists(home.path() / "state")) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path() / "state")) {
      records += entry.is_regular_file();
    }
  }
  const seconds stalls = 300ms * (books / 5);
  const double honoured = waits_said(faulty.errors, "HTTP");
  const double backed_off = waits_said(faulty.errors, "no response");
  const double said = honoured + backed_off;
  std::printf(
      "faulty batch: %d books, each with one fault (429 + Retry-After 1, 503 + "
      "Retry-After 2, reset, 300 ms stall, reset then a new version)\n",
      books);
  std::printf(
      "  exit %d (clean run: exit %d); saved lines %zu; byte-identical %d/%d; files in "
      "the folder %zu (stray: %zu); files left in the state folder %zu\n",
      faulty.status, clean.status, count_of(faulty.output, "\n"), identical, books, files,
      files - static_cast<std::size_t>(identical), records);
  std::printf(
      "  retries %zu; waits said %.1f s: Retry-After %.1f s (the site asked %.1f s), "
      "back-off after resets %.1f s\n",
      count_of(faulty.errors, "trying again in"), said, honoured, asked, backed_off);
  std::printf(
      "  wall %.1f s against %.1f s clean: %.1f s more (%.1f s of it the site's stalls), "
      "%.0f %% of the waits said\n",
      faulty.took.count(), clean.took.count(), (faulty.took - clean.took).count(), stalls.count(),
      100 * (faulty.took - clean.took - stalls).count() / said);
}

// Peak memory of a batch file of `lines` LINKs that all answer 404, and of one get.
void batch_memory() {
  https_fixture server;
  testing::temporary_folder home;
  const std::filesystem::path list = home.path() / "list.txt";
  std::ofstream file(list);
  for (int n = 0; n < 10'000; ++n) file << "/post/missing-" << n << ".html\n";
  file.close();
  const run_result one = run(server, home, {"get", "/post/missing.html"});
  const run_result many = run(server, home, {"get", "--batch-file", list.string(), "--json"});
  const run_result hundred = [&] {
    std::ofstream short_list(home.path() / "100.txt");
    for (int n = 0; n < 100; ++n) short_list << "/post/missing-" << n << ".html\n";
    short_list.close();
    return run(server, home, {"get", "--batch-file", (home.path() / "100.txt").string(), "--json"});
  }();
  std::printf("memory: peak resident set, every LINK answered 404\n");
  std::printf("  one get:             %6ld KiB, exit %d, %.2f s\n", one.peak_kib, one.status,
              one.took.count());
  std::printf("  100-line batch:      %6ld KiB, exit %d, %.2f s\n", hundred.peak_kib,
              hundred.status, hundred.took.count());
  std::printf("  10,000-line batch:   %6ld KiB, exit %d, %.2f s, %zu JSON lines (%.2f x one get)\n",
              many.peak_kib, many.status, many.took.count(), count_of(many.output, "\n"),
              static_cast<double>(many.peak_kib) / static_cast<double>(one.peak_kib));
}

}  // namespace
}  // namespace folvanta::bench

int main() {
  folvanta::bench::faulty_batch();
  folvanta::bench::batch_memory();
}
