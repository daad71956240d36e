// Saves side by side in the real program: `get --jobs 4` of 20 books behind the HTTP/2 front,
// through the delaying proxy at RTT 100 ms on a link shaped to a fixed rate, with the rate of the
// files' bytes against the link's; `--jobs 1` beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bench_site.h"
#include "delay_proxy.h"
#include "support/http2_front.h"
#include "support/temporary_folder.h"

namespace folvanta::bench {
namespace {

using namespace std::chrono_literals;
using seconds = std::chrono::duration<double>;

// Measures how much of a shaped link a batch of downloads fills, by running a command as a child
// process and dividing the bytes it left on disk by its wall time. run sets up the chain of site,
// HTTP/2 front and proxy once, then sends four settings through it: curl as the yardstick, then
// folvanta with different job counts and kinds of page. save_batch does one timed run in a folder
// of its own, and the median rate of each setting is printed against the link's.
const std::string state_dir = FOLVANTA_BENCH_STATE_DIR;
constexpr int books = 20;
constexpr double link_bits_per_second = 40e6;

// One timed run: its whole wall time, program start included, and the total size of the files it
// saved.
struct batch_run {
  double wall_s = 0;
  std::uintmax_t file_bytes = 0;
};

// The batch saved by folvanta with `jobs`, from the books' pages or from their download pages; or,
// with `jobs` 0, the books' files alone fetched by `curl --parallel --parallel-max 4` over HTTP/2:
// what the link allows four streams.
batch_run save_batch(const std::vector<std::string>& ids, int jobs, const std::string& pages) {
  const testing::temporary_folder folder;
  std::vector<std::string> command = {FOLVANTA_BENCH_PROGRAM, "get"};
  for (const std::string& id : ids) command.push_back("/" + pages + "/" + id + ".html");
  for (const std::string& more :
       std::vector<std::string>{"--jobs", std::to_string(jobs), "--download-dir",
                                folder.path().string(), "--no-library"}) {
    command.push_back(more);
  }
  // Replaces the whole command built above, so with `jobs` 0 neither `pages` nor folvanta's
  // options play a part.
  if (jobs == 0) {
    command = {"/usr/bin/curl",
               "-sS",
               "--no-progress-meter",
               "--http2",
               "--parallel",
               "--parallel-max",
               "4",
               "--cacert",
               state_dir + "/ca.pem",
               "--output-dir",
               folder.path().string()};
    // Each address ends in the same chapter1.txt, so each file needs an output name of its own, or
    // they would collide in the one folder.
    for (const std::string& id : ids) {
      command.insert(command.end(),
                     {"-o", id + ".txt",
                      std::string(FOLVANTA_BENCH_ORIGIN) + "/files/" + id + "/chapter1.txt"});
    }
  }
  const auto start = std::chrono::steady_clock::now();
  testing::child_process program(command, false);
  program.type("");
  const int status = program.wait();
  // The clock stops before the folder is read, so adding up the sizes costs the run nothing.
  batch_run run{seconds(std::chrono::steady_clock::now() - start).count()};
  // A failed batch ends the bench through the catch in main, rather than entering the median with
  // the rate of a partial download.
  if (status != 0) throw std::runtime_error("folvanta exited with " + std::to_string(status));
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    run.file_bytes += entry.file_size();
  }
  return run;
}

int run(int runs) {
  bench_site site(state_dir, "jobs-bench.log");
  delay_proxy proxy(FOLVANTA_BENCH_PROXY_PORT, FOLVANTA_BENCH_SITE_PORT);
  // Read only after the site is constructed, as that is what makes the CA.
  const testing::front_identity identity{file_text(state_dir + "/server.pem"),
                                         file_text(state_dir + "/server-key.pem"),
                                         file_text(state_dir + "/ca.pem")};
  testing::http2_front front(FOLVANTA_BENCH_SITE_PORT, identity);
  // The proxy was opened towards the site's own port; from here it leads to the front, which
  // stands before that same site.
  proxy.forward_to(front.port());
  std::vector<std::string> ids = catalogue_ids();
  // Cuts the catalogue to the batch size, so that all settings fetch the same books.
  ids.resize(books);
  proxy.shape(100ms, link_bits_per_second);
  struct setting {
    int jobs;
    const char* pages;
  };
  // The curl setting comes first and shows what four parallel streams reach on this link without
  // folvanta's page reading.
  for (const setting& each :
       {setting{0, ""}, setting{4, "post"}, setting{4, "download"}, setting{1, "post"}}) {
    const int jobs = each.jobs;
    std::vector<double> rates;
    batch_run last;
    traffic seen;
    for (int n = 0; n < runs; ++n) {
      // Taken and dropped, so that the counts read after the batch belong to that batch alone.
      proxy.take_traffic();
      last = save_batch(ids, jobs, each.pages);
      seen = proxy.take_traffic();
      // Bytes to bits per second: 20 MB in 5 s give 32 Mbit/s, printed as 0.80 x the 40 Mbit/s
      // link.
      rates.push_back(static_cast<double>(last.file_bytes) * 8 / last.wall_s);
    }
    std::sort(rates.begin(), rates.end());
    // The upper middle of the sorted rates: index 1 of 3 runs, index 2 of 4. The megabytes and
    // connections printed beside it come from the last run, which need not be the median one.
    const double rate = rates[rates.size() / 2];
    std::printf(
        "%s %d%s, %d books (%.1f MB of files) behind the HTTP/2 front, RTT 100 ms, link "
        "%.0f Mbit/s: %.1f Mbit/s, %.2f x the link (median of %d, whole run from the start); "
        "%llu connection(s)\n",
        jobs == 0 ? "curl --parallel-max" : "get --jobs", jobs == 0 ? 4 : jobs,
        jobs == 0 ? ", the files alone"
                  : std::string(", from /").append(each.pages).append("/ID.html").c_str(),
        books, static_cast<double>(last.file_bytes) / 1e6, link_bits_per_second / 1e6, rate / 1e6,
        rate / link_bits_per_second, runs, static_cast<unsigned long long>(seen.connections));
  }
  return 0;
}

}  // namespace
}  // namespace folvanta::bench

int main(int argc, char** argv) {
  try {
    // At least one run, as the median of none would read past an empty vector.
    return folvanta::bench::run(argc > 1 ? std::max(1, std::atoi(argv[1])) : 3);
  } catch (const std::exception& error) {
    std::cerr << "jobs bench: " << error.what() << '\n';
    return 1;
  }
}
