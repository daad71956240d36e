// The library's commands in the real program: `library` over 10,000 records (time and peak memory,
// against 1,000 records), and `updates` of 100 books through a delaying proxy at RTT 100 ms, on
// HTTP/1.1 and behind the HTTP/2 front (time in round trips, connections, bytes to the client).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_site.h"
#include "delay_proxy.h"
#include "library/library_store.h"
#include "site/site_client.h"
#include "support/child_process.h"
#include "support/http2_front.h"
#include "support/temporary_folder.h"

namespace folvanta::bench {
namespace {

using namespace std::chrono_literals;
using testing::child_process;
using milliseconds = std::chrono::duration<double, std::milli>;

// Times the real program as a child process in two parts that share one temporary folder. The
// first lists libraries of two sizes and an empty one, for wall time and peak memory. The second
// records followed books once, then runs `updates` on that same library with and without delay,
// first with the proxy leading to the site and then to the HTTP/2 front. The difference between
// the delayed and undelayed times, divided by the delay, gives the cost in round trips. The
// listing part must come first, because it writes the book file whose path the followed books
// record.
const std::string state_dir = FOLVANTA_BENCH_STATE_DIR;
const std::string site_origin = FOLVANTA_BENCH_ORIGIN;  // through the proxy
// The site's own port, past the proxy, so that preparing the library neither waits on the proxy
// nor counts in its traffic.
const std::string direct_origin = "https://localhost:" + std::to_string(FOLVANTA_BENCH_SITE_PORT);

// `count` books whose files are the catalogue's, recorded with the validators the site gives now.
void record_followed_books(const std::string& library, int count, const std::string& book_file) {
  const std::vector<std::string> ids = catalogue_ids();
  // One request for each catalogue file, not for each book: the books recorded below share these
  // answers, matched to `ids` by index.
  std::vector<file_check_request> asked;
  for (const std::string& id : ids)
    asked.push_back({direct_origin + "/files/" + id + "/chapter1.txt"});
  site_client client(
      {.origin = direct_origin, .ca_certificates = file_text(state_dir + "/ca.pem")});
  const auto answers = client.check_files(asked);
  auto store = library_store::open(library);
  if (!store) throw std::runtime_error(store.failure().message);
  for (int n = 0; n < count; ++n) {
    // Goes round the catalogue when more books are wanted than it has: with 40 ids, book 41 uses
    // index 1 again. The `?copy=` number keeps the book links distinct all the same.
    const std::size_t i = static_cast<std::size_t>(n) % ids.size();
    if (!answers[i]) throw std::runtime_error("no answer for " + asked[i].address);
    const std::string& id = ids[i];
    // The addresses recorded lead through the proxy, though the validators were asked for
    // directly; otherwise `updates` would bypass the link being measured. The 4 bytes are the
    // length of the "text" that bench_listing writes into the book file.
    const auto recorded = store->record(
        {.origin = site_origin,
         .book_link = site_origin + "/post/" + id + ".html?copy=" + std::to_string(n),
         .downloads = site_origin + "/download/" + id + ".html",
         .file_link = site_origin + "/files/" + id + "/chapter1.txt",
         .title = "书 " + std::to_string(n),
         .path = book_file,
         .etag = answers[i]->etag,
         .last_modified = answers[i]->last_modified},
        {.bytes = 4, .sha256 = std::string(64, '0'), .chapters = {"第一章", "第二章"}},
        library_time_now());
    if (!recorded) throw std::runtime_error(recorded.failure().message);
  }
}

// A library of `count` records, made by copying one record in SQL (10,000 transactions would
// take minutes of fsyncs).
void make_large_library(const std::string& library, int count, const std::string& book_file) {
  // Both sizes use the same path, so the records of the smaller library must go before the larger
  // one is built.
  std::filesystem::remove(library);
  {
    // The inner block ends the store's life before the file is opened again through plain SQLite
    // below.
    auto store = library_store::open(library);
    if (!store) throw std::runtime_error(store.failure().message);
    std::vector<std::string> chapters;
    // A list of 300 titles gives the copied record the chapter count of a long novel.
    for (int n = 1; n <= 300; ++n) chapters.push_back("第" + std::to_string(n) + "章　风起云涌");
    store->record({.origin = site_origin,
                   .book_link = site_origin + "/post/0.html",
                   .downloads = site_origin + "/download/0.html",
                   .file_link = site_origin + "/files/0/chapter1.txt",
                   .title = "星渊剑主",
                   .author = "墨归尘",
                   .size_text = "4.21 MB",
                   .path = book_file},
                  {.bytes = 4415444, .sha256 = std::string(64, 'a'), .chapters = chapters},
                  library_time_now());
  }
  sqlite3* database = nullptr;
  sqlite3_open(library.c_str(), &database);
  // The recursive part counts from 1 to count - 1, which together with the original makes `count`
  // rows: 999 copies for 1,000. The number added to link and title tells the copies apart. The
  // columns are named one by one, so a change to the books table has to be followed here; id is
  // left out, for SQLite to assign.
  const std::string copy =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(count - 1) +
      ") INSERT INTO books (origin, link, book_link, downloads, entry_label, file_link, title,"
      " author, size_text, path, bytes, sha256, etag, last_modified, epub, saved_at,"
      " chapter_count, last_chapter) SELECT origin, link || '?' || i, book_link, downloads,"
      " entry_label, file_link, title || ' ' || i, author, size_text, path, bytes, sha256, etag,"
      " last_modified, epub, saved_at, chapter_count, last_chapter FROM books, n WHERE id = 1";
  // Stops the bench here, as the listing would otherwise be timed over a library of one record.
  if (sqlite3_exec(database, copy.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(database));
  }
  sqlite3_close(database);
}

struct program_run {
  double wall_ms = 0;
  long peak_kib = 0;
};

// Runs the program once to its end; the wall time includes starting the process, which the callers
// measure separately to set it against.
program_run run_program(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {FOLVANTA_BENCH_PROGRAM};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const auto start = std::chrono::steady_clock::now();
  child_process program(command, false);
  program.type("");
  const int status = program.wait();
  // Braced values are evaluated from left to right, so the clock is read before the memory figure
  // is asked for.
  program_run run{milliseconds(std::chrono::steady_clock::now() - start).count(),
                  program.peak_memory_kib()};
  // A run that failed has no meaningful time, so it ends the whole bench.
  if (status != 0) throw std::runtime_error("folvanta exited with " + std::to_string(status));
  return run;
}

// Sorts its own copy, leaving the caller's order alone. Of 5 values it takes index 2, of 4 also
// index 2, the upper middle; there must be at least one value.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void bench_listing(const testing::temporary_folder& folder, int runs) {
  const std::string book = (folder.path() / "book.txt").string();
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the program starts.
  std::ofstream(book) << "text";
  for (const int count : {1000, 10000}) {
    const std::string library = (folder.path() / "large.sqlite3").string();
    make_large_library(library, count, book);
    // Both output forms read the same library, so their difference is that of the form alone.
    for (const bool json : {false, true}) {
      std::vector<std::string> arguments = {"library", "--library", library};
      if (json) arguments.push_back("--json");
      std::vector<double> walls;
      long peak = 0;
      for (int i = 0; i < runs; ++i) {
        const program_run run = run_program(arguments);
        walls.push_back(run.wall_ms);
        // The highest peak of the runs is kept, while times are reduced to a median: one slow run
        // is noise, but memory once needed counts.
        peak = std::max(peak, run.peak_kib);
      }
      std::printf("library%s, %5d records: %.1f ms (median of %d), peak %ld KiB\n",
                  json ? " --json" : "       ", count, median(walls), runs, peak);
    }
  }
  // The start is a few tens of milliseconds: one run says little on a busy machine.
  std::vector<double> walls;
  long peak = 0;
  for (int i = 0; i < runs; ++i) {
    const program_run empty =
        run_program({"library", "--library", (folder.path() / "empty.sqlite3").string()});
    walls.push_back(empty.wall_ms);
    peak = std::max(peak, empty.peak_kib);
  }
  std::printf("library, no record (the program's start): %.1f ms (median of %d), peak %ld KiB\n",
              median(walls), runs, peak);
}

// The median wall time of `updates` over the proxy at `round_trip`, with what crossed the proxy
// in the last run.
double updates_wall(delay_proxy& proxy, const std::string& library,
                    std::chrono::microseconds round_trip, int runs, traffic& seen) {
  // Only the round trip differs between the two calls for each server, so the difference of their
  // medians is due to the delay.
  proxy.shape(round_trip, 0);
  std::vector<double> walls;
  for (int i = 0; i < runs; ++i) {
    proxy.take_traffic();
    walls.push_back(run_program({"updates", "--library", library}).wall_ms);
    // Three round trips at the longest delay used, giving traffic still on its way through the
    // proxy time to be counted. The wall time is already taken, so the pause does not enter it.
    std::this_thread::sleep_for(300ms);
    seen = proxy.take_traffic();
  }
  return median(walls);
}

void bench_updates(delay_proxy& proxy, const bench_site& site, const std::string& library,
                   const char* name, int runs) {
  traffic seen;
  // The site's count runs on across calls, so the starting value is subtracted at the end. The
  // GETs printed cover the undelayed and the delayed runs together: ten runs of the program when
  // `runs` is 5.
  const std::size_t gets = site.gets();
  // Without delay: the program's start and the server's own time, which no round trip explains.
  const double base = updates_wall(proxy, library, 0us, runs, seen);
  // Overwrites `seen`, so the connections and bytes printed are those of the last delayed run.
  const double wall = updates_wall(proxy, library, 100ms, runs, seen);
  // Dividing by 100 turns milliseconds into round trips: 450 ms against 50 ms without delay is
  // 4.00 RTT.
  std::printf(
      "updates, 100 books, RTT 100 ms, %s: %.0f ms (no delay: %.0f ms), so %.2f RTT "
      "(median of %d); %llu connection(s), %llu bytes to the client, %zu GETs at the site\n",
      name, wall, base, (wall - base) / 100, runs,
      static_cast<unsigned long long>(seen.connections),
      static_cast<unsigned long long>(seen.bytes_to_client), site.gets() - gets);
}

int run(int runs) {
  const testing::temporary_folder folder;
  bench_site site(
      state_dir, "library-bench.log");  // first: it makes the CA that the program is built to trust
  bench_listing(folder, runs);

  delay_proxy proxy(FOLVANTA_BENCH_PROXY_PORT, FOLVANTA_BENCH_SITE_PORT);
  const std::string library = (folder.path() / "followed.sqlite3").string();
  // Recorded once for both servers, since the addresses name the proxy and stay valid when it is
  // pointed elsewhere.
  record_followed_books(library, 100, (folder.path() / "book.txt").string());
  bench_updates(proxy, site, library, "HTTP/1.1", runs);
  const testing::front_identity identity{file_text(state_dir + "/server.pem"),
                                         file_text(state_dir + "/server-key.pem"),
                                         file_text(state_dir + "/ca.pem")};
  testing::http2_front front(FOLVANTA_BENCH_SITE_PORT, identity);
  // From here the same addresses reach the site through the front, so the second bench_updates
  // differs only in what stands behind the proxy.
  proxy.forward_to(front.port());
  bench_updates(proxy, site, library, "HTTP/2 front", runs);
  return 0;
}

}  // namespace
}  // namespace folvanta::bench

int main(int argc, char** argv) {
  try {
    // Held for the whole run, because record_followed_books uses a site_client in this process and
    // not only in the children.
    folvanta::site_libraries libraries;
    // Without a number 5 runs; a number below 1, or text that is none, becomes 1, which the
    // medians need.
    return folvanta::bench::run(argc > 1 ? std::max(1, std::atoi(argv[1])) : 5);
  } catch (const std::exception& error) {
    std::cerr << "library bench: " << error.what() << '\n';
    return 1;
  }
}
