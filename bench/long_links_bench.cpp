// A hostile page cannot make reading it cost more than its size: a 30 MB book page and a 30 MB
// download page full of long links (host names of thousands of labels, paths at and over the
// longest link read), read from a TLS server on 127.0.0.1 and drawn by the real screens, the book
// screen fetching its first download link ahead as it always does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <httplib.h>
#include <zlib.h>

#include "menus/screens.h"
#include "model/live_site.h"
#include "settings/layout_file.h"
#include "site/document.h"
#include "site/links.h"
#include "site/site_client.h"
#include "site/web_address.h"
#include "tls_identity.h"

namespace folvanta {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t page_size = 30 * 1000 * 1000;

// "中.中.…" of about `bytes` bytes: the host that cost quadratic time in IDNA.
std::string chinese_labels(std::size_t bytes) {
  std::string host;
  while (host.size() + 4 <= bytes) host += "中.";
  return host + "中";
}

// The long links a page is full of: first a host of 1.6 MB (the book screen fetches its first
// download link ahead), then in turn a link just at the longest read and one just over it.
std::string long_link(std::size_t n) {
  if (n == 0) return "https://" + chinese_labels(1600 * 1000) + "/a.txt";
  if (n % 2 == 1) {
    const std::string start = "https://" + chinese_labels(240) + "/";
    return start + std::string(longest_web_address - start.size(), 'x');
  }
  return "https://example.test/" + chinese_labels(longest_web_address);
}

std::string book_page() {
  std::string page =
      "<html><body><h1>长链接之书</h1><div id=\"content\"><div>导航</div><div><p>作者</p>"
      "<p>文件大小：3.5 MB</p><p>简介</p></div></div>"
      "<div class=\"pagefujian\"><div class=\"down_2\">\n";
  for (std::size_t n = 0; page.size() < page_size; ++n) {
    page += "<a title=\"点击下载\" href=\"" + long_link(n) + "\">下载</a>\n";
  }
  return page + "</div></div></body></html>";
}

std::string download_page() {
  std::string page = "<html><body><div class=\"panel\"><div class=\"panel-body\">\n";
  for (std::size_t n = 0; page.size() < page_size; ++n) {
    page += "<span class=\"downfile\"><a href=\"" + long_link(n) + "\">第" + std::to_string(n) +
            "卷</a></span>\n";
  }
  return page + "</div></div></body></html>";
}

// `page` compressed once, as a site's server or cache would keep it: compressing 30 MB anew for
// each request would be the server's time, not the reader's.
std::string deflated(const std::string& page) {
  uLongf size = compressBound(static_cast<uLong>(page.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
            reinterpret_cast<const Bytef*>(page.data()), static_cast<uLong>(page.size()), 6);
  packed.resize(size);
  return packed;
}

// The two pages, served over TLS from memory, compressed. (Under a text/* type the test server
// would compress them again itself, with brotli, for each request.)
class page_server {
 public:
  page_server()
      : authority_(tls::make_authority({"IP:127.0.0.1", "DNS:localhost"})),
        server_(authority_.server.certificate.get(), authority_.server.key.get()) {
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_max_count(100000);
    server_.Get("/post/1.html", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "deflate");
      res.set_content(book_, "application/octet-stream");
    });
    server_.Get("/download/1.html", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "deflate");
      res.set_content(downloads_, "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~page_server() {
    server_.stop();
    thread_.join();
  }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string ca_certificates() const { return tls::certificate_pem(*authority_.ca.certificate); }

 private:
  tls::authority authority_;
  std::string book_ = deflated(book_page());
  std::string downloads_ = deflated(download_page());
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

page_server& server() {
  static page_server shared;
  return shared;
}

// Opens one screen on a fresh client, as the reader does: it reads the page, draws it, and is left
// with "b".
template <void (*open)(session&)>
void read_and_draw(benchmark::State& state) {
  std::size_t shown = 0;
  for (auto _ : state) {
    std::istringstream typed("b\n");
    std::ostringstream screen;
    console io(typed, screen, false);
    site_settings settings;
    settings.origin = server().origin();
    settings.ca_certificates = server().ca_certificates();
    site_client client(settings);
    live_site site(client, built_in_layout());
    session s{io, site, client.settings()};
    open(s);
    shown = screen.str().size();
  }
  state.counters["page_MB"] = static_cast<double>(page_size) / 1e6;
  state.counters["shown_bytes"] = static_cast<double>(shown);
}

void open_book(session& s) {
  detail_menu(s, "/post/1.html");
}
void open_downloads(session& s) {
  book_detail book;
  book.title = "长链接之书";
  download_menu(s, "/download/1.html", &book);
}

BENCHMARK(read_and_draw<open_book>)
    ->Name("book_page_of_long_links")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(read_and_draw<open_downloads>)
    ->Name("download_page_of_long_links")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The worst a pick could meet: every link of the download page resolved against it, as picking each
// entry in turn would.
void resolve_every_link(benchmark::State& state) {
  const std::string page = download_page();
  const document downloads = parse_page(page);
  const site_layout& layout = built_in_layout();
  const std::vector<element> entries = query_elements(downloads, layout.downloads_entries);
  const std::string base = server().origin() + "/download/1.html";
  std::size_t resolved = 0;
  for (auto _ : state) {
    resolved = 0;
    for (const element& entry : entries) {
      const std::string link = first_text(entry, layout.downloads_link);
      resolved += parse_web_address(link, base).has_value() ? 1 : 0;
    }
  }
  state.counters["links"] = static_cast<double>(entries.size());
  state.counters["resolved"] = static_cast<double>(resolved);
}
BENCHMARK(resolve_every_link)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace folvanta

int main(int argc, char** argv) {
  folvanta::site_libraries libraries;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
