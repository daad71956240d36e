// The road a reader takes, timed on a simulated slow link: the real folvanta against the sample
// site through a delaying proxy, next to the limit of one keep-alive connection fetching the same
// pages with compression (curl), on the same proxy.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "delay_proxy.h"
#include "memory_sampler.h"
#include "support/child_process.h"
#include "support/http2_front.h"

namespace folvanta::bench {
namespace {

using namespace std::chrono_literals;
using testing::child_process;
using testing::front_identity;
using testing::http2_front;
using milliseconds = std::chrono::duration<double, std::milli>;

const std::string state_dir = FOLVANTA_BENCH_STATE_DIR;
const std::string site_origin = FOLVANTA_BENCH_ORIGIN;
// Home, a category's listing and its page 2, book A, its download page, back, book B: 6 fetches.
const std::string road = "0\n0\nm\np2\n0\nd\nb\nb\n1\nb\nb\nb\nq\n";
constexpr int road_pages = 6;

struct setting {
  const char* name;
  std::chrono::microseconds round_trip;
  double bits_per_second;
};

struct road_run {
  double wall_ms = 0;
  double first_screen_ms = 0;
  double peak_kib = 0;
  double peak_private_kib = 0;
  traffic seen;
};

// The memory a process has written and so has to itself (heap, stacks, libraries' relocated data),
// as opposed to the libraries' code and read-only data, which every process mapping them shares.
long private_kib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  long total = 0;
  for (std::string line; std::getline(rollup, line);) {
    if (line.starts_with("Private_Dirty:")) {
      total += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return total;
}

struct limit_run {
  double wall_ms = 0;
  traffic seen;
};

std::string contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A log of this run only, so that "listening on" is this site's word, not an earlier run's.
std::string fresh_log(const std::string& path) {
  std::filesystem::create_directories(state_dir);
  std::filesystem::remove(path);
  return path;
}

class sample_site {
 public:
  sample_site()
      : log_(fresh_log(state_dir + "/requests.log")),
        process_({FOLVANTA_BENCH_SAMPLE_SITE, "--state-dir", state_dir, "--port",
                  std::to_string(FOLVANTA_BENCH_SITE_PORT), "--origin", site_origin, "--log", log_},
                 false) {
    while (!(log_text().find("listening on") != std::string::npos)) {
      if (!process_.running()) throw std::runtime_error("the sample site did not start");
      std::this_thread::sleep_for(10ms);
    }
  }
  ~sample_site() { process_.terminate(); }
  std::string log_text() const {
    std::ifstream log(log_);
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
  }
  // The targets of the GET requests logged after `from` bytes of the log.
  std::vector<std::string> targets_since(std::size_t from) const {
    std::istringstream lines(log_text().substr(from));
    std::vector<std::string> targets;
    for (std::string line; std::getline(lines, line);) {
      const std::size_t get = line.find(" GET ");
      if (get == line.npos) continue;
      const std::size_t start = get + 5;
      targets.push_back(line.substr(start, line.find(' ', start) - start));
    }
    return targets;
  }

 private:
  std::string log_;
  child_process process_;
};

// The pipe-fed road, every key typed at once as a script types them, measured against the limit
// of fetching those same pages; with fetching ahead off unless asked for.
road_run run_road(delay_proxy& proxy, bool fetch_ahead = false) {
  std::vector<std::string> command = {FOLVANTA_BENCH_PROGRAM};
  if (!fetch_ahead) command.push_back("--no-prefetch");
  proxy.take_traffic();
  const auto start = std::chrono::steady_clock::now();
  child_process folvanta(command, true);
  memory_sampler sampler(folvanta.pid(), private_kib, 1ms);
  folvanta.type(road);
  road_run run;
  std::string output;
  for (std::string piece; !(piece = folvanta.read_some_output()).empty();) {
    output += piece;
    if (run.first_screen_ms == 0 && output.find("请输入: ") != std::string::npos) {
      run.first_screen_ms = milliseconds(std::chrono::steady_clock::now() - start).count();
    }
  }
  run.peak_private_kib = static_cast<double>(sampler.stop());
  if (folvanta.wait() != 0 || output.find("请求出错") != std::string::npos) {
    throw std::runtime_error("the road failed:\n" + output);
  }
  run.wall_ms = milliseconds(std::chrono::steady_clock::now() - start).count();
  run.peak_kib = static_cast<double>(folvanta.peak_memory_kib());
  // Let the proxy carry the connection's last bytes before counting.
  std::this_thread::sleep_for(300ms);
  run.seen = proxy.take_traffic();
  return run;
}

std::vector<std::string> curl_command(const std::vector<std::string>& addresses, bool compressed) {
  std::vector<std::string> command = {"/usr/bin/curl", "-s", "--fail", "--cacert",
                                      state_dir + "/ca.pem"};
  if (compressed) command.push_back("--compressed");
  for (const std::string& address : addresses) {
    command.insert(command.end(), {"-o", "/dev/null", "-w", "%{size_download}\\n", address});
  }
  return command;
}

limit_run run_limit(delay_proxy& proxy, const std::vector<std::string>& addresses) {
  proxy.take_traffic();
  const auto start = std::chrono::steady_clock::now();
  child_process curl(curl_command(addresses, true), true);
  curl.type("");
  curl.read_all_output();
  if (curl.wait() != 0) throw std::runtime_error("curl failed");
  limit_run run;
  run.wall_ms = milliseconds(std::chrono::steady_clock::now() - start).count();
  std::this_thread::sleep_for(300ms);
  run.seen = proxy.take_traffic();
  return run;
}

std::uint64_t uncompressed_bytes(const std::vector<std::string>& addresses) {
  child_process curl(curl_command(addresses, false), true);
  curl.type("");
  std::istringstream sizes(curl.read_all_output());
  curl.wait();
  std::uint64_t total = 0;
  for (std::uint64_t size; sizes >> size;) total += size;
  return total;
}

struct spread {
  double median, low, high;
};

template <typename Run, typename Figure>
spread spread_of(const std::vector<Run>& runs, Figure figure) {
  std::vector<double> values;
  for (const Run& run : runs) values.push_back(figure(run));
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

void print_row(const char* name, spread figures, const char* unit, int decimals = 1) {
  std::printf("  %-34s %10.*f %-6s (%.*f – %.*f)\n", name, decimals, figures.median, unit, decimals,
              figures.low, decimals, figures.high);
}

void report(const setting& each, const std::vector<road_run>& roads,
            const std::vector<limit_run>& limits, std::uint64_t page_bytes) {
  const double round_trip_ms = std::chrono::duration<double, std::milli>(each.round_trip).count();
  std::printf("\n%s  (%zu runs; median, min – max)\n", each.name, roads.size());
  print_row("road, wall time", spread_of(roads, [](auto& r) { return r.wall_ms; }), "ms");
  if (round_trip_ms > 0) {
    print_row("time per page / RTT",
              spread_of(roads, [&](auto& r) { return r.wall_ms / road_pages / round_trip_ms; }),
              "RTT", 2);
  }
  print_row("limit (curl, 1 connection), wall",
            spread_of(limits, [](auto& r) { return r.wall_ms; }), "ms");
  const double limit_median = spread_of(limits, [](auto& r) { return r.wall_ms; }).median;
  print_row("road / limit", spread_of(roads, [&](auto& r) { return r.wall_ms / limit_median; }),
            "x", 3);
  print_row("TCP connections", spread_of(roads, [](auto& r) { return 1.0 * r.seen.connections; }),
            "", 0);
  print_row("TLS handshakes", spread_of(roads, [](auto& r) { return 1.0 * r.seen.tls_handshakes; }),
            "", 0);
  print_row("bytes to folvanta",
            spread_of(roads, [](auto& r) { return 1.0 * r.seen.bytes_to_client; }), "B", 0);
  print_row("bytes from folvanta",
            spread_of(roads, [](auto& r) { return 1.0 * r.seen.bytes_to_server; }), "B", 0);
  print_row("wire bytes / uncompressed pages",
            spread_of(roads,
                      [&](auto& r) {
                        return 100.0 * static_cast<double>(r.seen.bytes_to_client) / page_bytes;
                      }),
            "%");
  print_row("limit's bytes to client",
            spread_of(limits, [](auto& r) { return 1.0 * r.seen.bytes_to_client; }), "B", 0);
  print_row("peak resident memory", spread_of(roads, [](auto& r) { return r.peak_kib / 1024; }),
            "MiB", 2);
  print_row("peak written memory (sampled)",
            spread_of(roads, [](auto& r) { return r.peak_private_kib / 1024; }), "MiB", 2);
  print_row("start to first screen", spread_of(roads, [](auto& r) { return r.first_screen_ms; }),
            "ms", 2);
}

// The same road typed at a reader's pace: each line a second after the screen it answers. Per key,
// the time from the line being written to the next prompt showing.
struct paced_run {
  std::vector<double> key_ms;
  traffic seen;
};

constexpr auto think_time = 1s;
const std::string prompt = "请输入: ";

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t seen = 0;
  for (std::size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1)) ++seen;
  return seen;
}

// Reads what `program` writes into `output` until `text` has shown `count` times in all.
void read_until(child_process& program, std::string& output, const std::string& text,
                std::size_t count) {
  while (occurrences(output, text) < count) {
    const std::string piece = program.read_some_output();
    if (piece.empty()) throw std::runtime_error("the program ended early:\n" + output);
    output += piece;
  }
}

paced_run run_paced_road(delay_proxy& proxy, bool fetch_ahead) {
  std::vector<std::string> command = {FOLVANTA_BENCH_PROGRAM};
  if (!fetch_ahead) command.push_back("--no-prefetch");
  proxy.take_traffic();
  child_process folvanta(command, true);
  std::string output;
  paced_run run;
  read_until(folvanta, output, prompt, 1);
  std::istringstream keys(road);
  std::size_t prompts = 1;
  for (std::string key; std::getline(keys, key) && key != "q";) {
    std::this_thread::sleep_for(think_time);
    const auto typed = std::chrono::steady_clock::now();
    folvanta.send(key + "\n");
    read_until(folvanta, output, prompt, ++prompts);
    run.key_ms.push_back(milliseconds(std::chrono::steady_clock::now() - typed).count());
  }
  folvanta.type("q\n");
  output += folvanta.read_all_output();
  if (folvanta.wait() != 0 || output.find("请求出错") != std::string::npos) {
    throw std::runtime_error("the paced road failed:\n" + output);
  }
  std::this_thread::sleep_for(300ms);
  run.seen = proxy.take_traffic();
  return run;
}

// The reader asks for another page while the home page is still being fetched ahead: a title
// search typed the moment the start menu shows. The time from the title being written to the
// results' prompt.
double run_hurried_search(bool fetch_ahead) {
  std::vector<std::string> command = {FOLVANTA_BENCH_PROGRAM};
  if (!fetch_ahead) command.push_back("--no-prefetch");
  child_process folvanta(command, true);
  std::string output;
  read_until(folvanta, output, prompt, 1);
  folvanta.send("s\n");
  read_until(folvanta, output, "请输入书名:", 1);
  const auto typed = std::chrono::steady_clock::now();
  folvanta.send("之\n");
  read_until(folvanta, output, prompt, 2);
  const double took = milliseconds(std::chrono::steady_clock::now() - typed).count();
  folvanta.type("b\nb\nq\n");
  folvanta.read_all_output();
  folvanta.wait();
  return took;
}

// A page wanted while a page fetched ahead is in flight on the connection: a book picked the
// moment a category's listing shows, while the listing's next page is being fetched ahead. The
// time from the pick being written to the book's prompt.
double run_hurried_pick(bool fetch_ahead) {
  std::vector<std::string> command = {FOLVANTA_BENCH_PROGRAM};
  if (!fetch_ahead) command.push_back("--no-prefetch");
  child_process folvanta(command, true);
  std::string output;
  read_until(folvanta, output, prompt, 1);
  folvanta.send("0\n");  // the home page
  read_until(folvanta, output, prompt, 2);
  std::this_thread::sleep_for(think_time);
  folvanta.send("0\n");  // a category
  read_until(folvanta, output, prompt, 3);
  std::this_thread::sleep_for(think_time);
  folvanta.send("m\n");  // its listing, whose page 2 is fetched ahead once it shows
  read_until(folvanta, output, prompt, 4);
  const auto typed = std::chrono::steady_clock::now();
  folvanta.send("0\n");  // the listing's first book
  read_until(folvanta, output, prompt, 5);
  const double took = milliseconds(std::chrono::steady_clock::now() - typed).count();
  folvanta.type("b\nb\nb\nb\nq\n");
  folvanta.read_all_output();
  folvanta.wait();
  return took;
}

// The pipe-fed road with fetching ahead on and off, next to the limit.
void report_piped(const char* link, const std::vector<road_run>& ahead,
                  const std::vector<road_run>& on_demand, const std::vector<limit_run>& limits) {
  const double limit = spread_of(limits, [](auto& l) { return l.wall_ms; }).median;
  std::printf("\n%s, every key typed at once (%zu runs each; median, worst)\n", link, ahead.size());
  std::printf("  limit (curl, 1 connection) %.1f ms\n", limit);
  for (const auto* side : {&ahead, &on_demand}) {
    const spread wall = spread_of(*side, [](auto& r) { return r.wall_ms; });
    std::printf(
        "  %-12s %.1f ms / %.1f ms, road / limit %.3f / %.3f, connections %.0f, "
        "bytes to folvanta %.0f\n",
        side == &ahead ? "fetch ahead" : "on demand", wall.median, wall.high, wall.median / limit,
        wall.high / limit,
        spread_of(*side, [](auto& r) { return 1.0 * r.seen.connections; }).median,
        spread_of(*side, [](auto& r) { return 1.0 * r.seen.bytes_to_client; }).median);
  }
}

void report_paced(const char* link, const std::vector<paced_run>& ahead,
                  const std::vector<paced_run>& on_demand) {
  std::printf("\n%s, keys 1 s apart (%zu runs each): key to next prompt, ms\n", link, ahead.size());
  std::printf("  %-6s %24s %24s\n", "key", "fetch ahead: median/worst", "on demand: median/worst");
  std::istringstream keys(road);
  std::string key;
  for (std::size_t k = 0; k < ahead.front().key_ms.size() && std::getline(keys, key); ++k) {
    const auto at = [k](const paced_run& r) { return r.key_ms[k]; };
    const spread with = spread_of(ahead, at);
    const spread without = spread_of(on_demand, at);
    std::printf("  %-6s %12.1f / %-9.1f %12.1f / %-9.1f\n", key.c_str(), with.median, with.high,
                without.median, without.high);
  }
  for (const auto* side : {&ahead, &on_demand}) {
    std::printf("  %-12s connections %.0f, handshakes %.0f, bytes to folvanta %.0f (median)\n",
                side == &ahead ? "fetch ahead" : "on demand",
                spread_of(*side, [](auto& r) { return 1.0 * r.seen.connections; }).median,
                spread_of(*side, [](auto& r) { return 1.0 * r.seen.tls_handshakes; }).median,
                spread_of(*side, [](auto& r) { return 1.0 * r.seen.bytes_to_client; }).median);
  }
}

// At RTT 100 ms: the pipe-fed road and the paced road with fetching ahead on and off, and a page
// wanted while another is fetched ahead, over the link `proxy` leads to.
void compare_fetching_ahead(delay_proxy& proxy, int runs, const std::vector<std::string>& addresses,
                            const char* link) {
  proxy.shape(100ms, 0);
  std::vector<road_run> piped_ahead, piped_demand;
  std::vector<limit_run> piped_limits;
  for (int i = 0; i < runs; ++i) {
    piped_ahead.push_back(run_road(proxy, true));
    piped_demand.push_back(run_road(proxy, false));
    piped_limits.push_back(run_limit(proxy, addresses));
  }
  report_piped(link, piped_ahead, piped_demand, piped_limits);

  std::vector<paced_run> ahead, demand;
  for (int i = 0; i < runs; ++i) {
    ahead.push_back(run_paced_road(proxy, true));
    demand.push_back(run_paced_road(proxy, false));
  }
  report_paced(link, ahead, demand);

  std::printf("\n%s, a page wanted while another may be in flight (median, min – max)\n", link);
  struct hurried_case {
    const char* name;
    double (*run)(bool fetch_ahead);
  };
  for (const hurried_case hurried :
       {hurried_case{"title searched at the start: title to results", run_hurried_search},
        hurried_case{"book picked as its listing shows: pick to book", run_hurried_pick}}) {
    std::vector<double> with, without;
    for (int i = 0; i < runs; ++i) {
      with.push_back(hurried.run(true));
      without.push_back(hurried.run(false));
    }
    const auto same = [](double ms) { return ms; };
    const spread on = spread_of(with, same);
    const spread off = spread_of(without, same);
    std::printf(
        "  %s\n    fetch ahead %.1f ms = %.2f RTT (%.1f – %.1f), on demand %.1f ms (%.1f – "
        "%.1f)\n",
        hurried.name, on.median, on.median / 100, on.low, on.high, off.median, off.low, off.high);
  }
}

int run(int runs) {
  sample_site site;
  delay_proxy proxy(FOLVANTA_BENCH_PROXY_PORT, FOLVANTA_BENCH_SITE_PORT);

  // One road without delay tells which pages it fetches; the limit fetches exactly those.
  const std::size_t log_mark = site.log_text().size();
  run_road(proxy);
  std::vector<std::string> addresses;
  for (const std::string& target : site.targets_since(log_mark)) {
    addresses.push_back(site_origin + target);
  }
  if (addresses.size() != road_pages) throw std::runtime_error("the road fetched other pages");
  const std::uint64_t page_bytes = uncompressed_bytes(addresses);
  std::printf("road: %d pages, %llu bytes uncompressed:\n", road_pages,
              static_cast<unsigned long long>(page_bytes));
  for (const std::string& address : addresses) std::printf("  %s\n", address.c_str());

  const setting settings[] = {
      {"no delay", 0us, 0}, {"RTT 100 ms", 100ms, 0}, {"RTT 100 ms, 2 Mbit/s", 100ms, 2e6}};
  for (const setting& each : settings) {
    proxy.shape(each.round_trip, each.bits_per_second);
    std::vector<road_run> roads;
    std::vector<limit_run> limits;
    for (int i = 0; i < runs; ++i) {
      roads.push_back(run_road(proxy));
      limits.push_back(run_limit(proxy, addresses));
    }
    report(each, roads, limits, page_bytes);
  }

  compare_fetching_ahead(proxy, runs, addresses, "RTT 100 ms, HTTP/1.1");

  // The same behind an HTTP/2 front, as a site behind a CDN: the proxy's link now leads to nghttpx,
  // which forwards to the sample site.
  const front_identity identity{contents(state_dir + "/server.pem"),
                                contents(state_dir + "/server-key.pem"),
                                contents(state_dir + "/ca.pem")};
  http2_front front(FOLVANTA_BENCH_SITE_PORT, identity);
  proxy.forward_to(front.port());
  compare_fetching_ahead(proxy, runs, addresses, "RTT 100 ms, HTTP/2 front");
  return 0;
}

}  // namespace
}  // namespace folvanta::bench

int main(int argc, char** argv) {
  try {
    return folvanta::bench::run(argc > 1 ? std::max(1, std::atoi(argv[1])) : 5);
  } catch (const std::exception& error) {
    std::cerr << "road bench: " << error.what() << '\n';
    return 1;
  }
}
