// CPU cost of what every screen does with a fetched page: parse it and run its queries; and of
// reading typed numbers.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/text.h"
#include "model/live_site.h"
#include "settings/layout_file.h"
#include "site/document.h"

namespace folvanta {
namespace {

// A page of at least `bytes` bytes made of the sample site's listing page (navigation, style,
// scripts, sidebars around ten entries), its body repeated.
std::string sample_listing_page_of(std::size_t bytes) {
  std::ifstream file(FOLVANTA_BENCH_LISTING_PAGE, std::ios::binary);
  std::stringstream read;
  read << file.rdbuf();
  const std::string page = read.str();
  // A missing tag is caught through wraparound: npos + 6 comes out as 5, so the check for less
  // than 6 below throws, while a tag at offset 0 gives exactly 6 and passes.
  const std::size_t body_start = page.find("<body>") + 6;
  const std::size_t body_end = page.rfind("</body>");
  if (body_start < 6 || body_end == std::string::npos) throw std::runtime_error("no listing page");
  const std::string body = page.substr(body_start, body_end - body_start);
  // Everything up to the opening body tag occurs once; whole bodies follow, so the size can pass
  // `bytes` by up to one body plus the tail.
  std::string grown = page.substr(0, body_start);
  while (grown.size() < bytes) grown += body;
  return grown + page.substr(body_end);
}

// A listing page of about `bytes` bytes and nothing but entries: the densest markup a page can
// have, many small elements and text nodes.
std::string dense_listing_page_of(std::size_t bytes) {
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>列表</title>"
      "<script>var config = {theme: 'light', ads: []};</script></head><body>"
      "<div class=\"nav\"><ul><li><a href=\"/\">首页</a></li><li><a href=\"/sort/1\">玄幻</a></li>"
      "</ul></div><div class=\"wrap\">";
  // The size is tested before each entry, so the last one is written whole and the page ends a
  // little over `bytes`; n gives each entry its own link and title.
  for (int n = 0; page.size() < bytes; ++n) {
    const std::string id = std::to_string(n);
    page += "<dl id=\"plist\"><dt><a href=\"/post/" + id + ".html\">第" + id +
            "本书　<b>完结</b></a></dt><dd class=\"info\"><span>作者：某某</span>"
            "<span>大小：3.5 MB</span></dd><dd class=\"intro\">　　一个少年踏上修行之路，"
            "历经千难万险，终成一代宗师。<br/>　　本书文笔流畅，情节跌宕起伏。</dd></dl>\n";
  }
  return page + "</div><div class=\"footer\">版权所有</div></body></html>";
}

// The page maker is a template argument, so each registration below names its own instantiation
// and one body measures both kinds of page.
template <std::string (*make_page)(std::size_t)>
void parse_and_query_listing(benchmark::State& state) {
  // Built before the loop, so making the page is not timed.
  const std::string page = make_page(static_cast<std::size_t>(state.range(0)));
  std::size_t entries = 0;
  for (auto _ : state) {
    const std::vector<listed_book> books = read_listing_page(built_in_layout(), page, true);
    entries = books.size();
    benchmark::DoNotOptimize(books.data());
  }
  state.counters["entries"] = static_cast<double>(entries);
  // Counts the page's real size, not the requested one, which the makers overshoot.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(parse_and_query_listing<sample_listing_page_of>)
    ->Name("parse_and_query/sample_listing")
    ->Arg(60 * 1024)
    ->Arg(1024 * 1024)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(parse_and_query_listing<dense_listing_page_of>)
    ->Name("parse_and_query/dense_listing")
    ->Arg(1024 * 1024)
    ->Unit(benchmark::kMillisecond);

template <std::string (*make_page)(std::size_t)>
void parse_only(benchmark::State& state) {
  const std::string page = make_page(static_cast<std::size_t>(state.range(0)));
  // The parsed page is a temporary, so its destruction falls inside the timed iteration too;
  // handing over the result of empty() keeps the call from being optimised away.
  for (auto _ : state) benchmark::DoNotOptimize(parse_page(page).empty());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(parse_only<sample_listing_page_of>)
    ->Name("parse_only/sample_listing")
    ->Arg(1024 * 1024)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(parse_only<dense_listing_page_of>)
    ->Name("parse_only/dense_listing")
    ->Arg(1024 * 1024)
    ->Unit(benchmark::kMillisecond);

void be_int_on_typed_lines(benchmark::State& state) {
  // Mixes bare, padded, signed, full-width and underscored digits with letters, so one iteration
  // is eight calls over differing shapes of input and the items figure is per line.
  const std::vector<std::string> lines = {"3", " 12 ", "+1", "１２", "p2", "b", "1_000", "cls"};
  for (auto _ : state) {
    for (const std::string& line : lines) benchmark::DoNotOptimize(be_int(line));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(be_int_on_typed_lines);

}  // namespace
}  // namespace folvanta

int main(int argc, char** argv) {
  // Declared first so that it outlives the benchmark runs below.
  folvanta::site_libraries libraries;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
