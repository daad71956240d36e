#include "routes.h"

#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "chapter.h"
#include "gzip.h"
#include "page_parts.h"

namespace folvanta::sample {
namespace {

constexpr auto html_type = "text/html; charset=utf-8";
constexpr auto text_type = "text/plain; charset=utf-8";

void send(httplib::Response& res, std::string body, const char* type) {
  res.body = std::move(body);
  res.set_header("Content-Type", type);
}

// Left to itself the library would prefer brotli at its slowest quality (about 180 ms for the home
// page); a site of this kind serves gzip, which takes a millisecond or two. The library compresses
// any text body it is given, even one already compressed, but never a body that comes from a
// content provider: so the gzipped page is handed over that way.
void compress_like_a_web_server(const httplib::Request& req, httplib::Response& res) {
  res.set_header("Vary", "Accept-Encoding");
  const std::string accepted = req.get_header_value("Accept-Encoding");
  if (accepted.find("gzip") == std::string::npos || res.body.size() < 256) return;
  auto compressed = std::make_shared<const std::string>(gzip(res.body));
  res.body.clear();
  res.set_header("Content-Encoding", "gzip");
  const std::string type = res.get_header_value("Content-Type");
  res.headers.erase("Content-Type");  // the provider names it again
  res.set_content_provider(
      compressed->size(), type,
      [compressed](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(compressed->data() + offset, length);
      });
}

// Registers a GET route whose responses are compressed as above.
template <typename Handler>
void get(httplib::Server& server, const std::string& pattern, Handler handler) {
  server.Get(pattern, [handler](const httplib::Request& req, httplib::Response& res) {
    handler(req, res);
    compress_like_a_web_server(req, res);
  });
}

void send_not_found(httplib::Response& res, const site& at) {
  res.status = 404;
  send(res, not_found_page(at), html_type);
}

// A page number as the address writes it: decimal, at least 1.
std::optional<std::size_t> page_number(std::string_view text) {
  std::size_t page = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
  if (error != std::errc{} || end != text.data() + text.size() || page == 0) return std::nullopt;
  return page;
}

void send_file(httplib::Response& res, std::string body, const std::string& ascii_name,
               const std::string& name) {
  // filename* in RFC 5987 form, so browsers keep the Chinese name.
  res.set_header("Content-Disposition", "attachment; filename=\"" + ascii_name +
                                            "\"; filename*=UTF-8''" +
                                            percent_encode(name, "", false));
  send(res, std::move(body), text_type);
}

void add_listing_routes(httplib::Server& server, const site& at) {
  const auto show_category = [&at](httplib::Response& res, const std::string& slug,
                                   std::string_view page_text) {
    const auto* group = at.books.find_category(slug);
    const auto page = page_number(page_text);
    if (group == nullptr || !page) return send_not_found(res, at);
    send(res, category_page(at, *group, *page), html_type);
  };
  get(server, R"(/sort/([a-z0-9-]+)/?)", [show_category](const auto& req, auto& res) {
    show_category(res, req.matches[1].str(), "1");
  });
  get(server, R"(/sort/([a-z0-9-]+)/page/(\d+))", [show_category](const auto& req, auto& res) {
    show_category(res, req.matches[1].str(), req.matches[2].str());
  });
  // Without a keyword, index.php is the home page, as on the PHP site it imitates.
  get(server, "/index.php", [&at](const httplib::Request& req, httplib::Response& res) {
    if (!req.has_param("keyword")) return send(res, home_page(at), html_type);
    const auto page = req.has_param("page") ? page_number(req.get_param_value("page")) : 1;
    if (!page) return send_not_found(res, at);
    send(res, search_page(at, req.get_param_value("keyword"), *page), html_type);
  });
}

void add_book_routes(httplib::Server& server, const site& at) {
  get(server, R"(/post/(\d+)\.html)", [&at](const httplib::Request& req, httplib::Response& res) {
    const auto* item = at.books.find_book(req.matches[1].str());
    if (item == nullptr) return send_not_found(res, at);
    send(res, book_page(at, *item), html_type);
  });
  get(server, R"(/download/(\d+)\.html)",
      [&at](const httplib::Request& req, httplib::Response& res) {
        const auto* item = at.books.find_book(req.matches[1].str());
        if (item == nullptr) return send_not_found(res, at);
        send(res, download_page(at, *item), html_type);
      });
  get(server, R"(/files/(\d+)/([^/]+))",
      [&at](const httplib::Request& req, httplib::Response& res) {
        const auto* item = at.books.find_book(req.matches[1].str());
        const auto file = req.matches[2].str();
        if (item != nullptr && file == "chapter1.txt") {
          return send_file(res, first_chapter_file(*item), item->id + "-chapter1.txt",
                           item->title + "-第一章.txt");
        }
        if (item != nullptr && file == item->id + "-sample.txt") {
          return send_file(res, sample_file(*item, at.books.category_of(*item)), file,
                           item->title + "-试读合集.txt");
        }
        send_not_found(res, at);
      });
}

}  // namespace

void add_routes(httplib::Server& server, const site& at) {
  get(server, "/", [&at](const httplib::Request&, httplib::Response& res) {
    send(res, home_page(at), html_type);
  });
  get(server, "/map.html", [&at](const httplib::Request&, httplib::Response& res) {
    send(res, latest_page(at), html_type);
  });
  get(server, "/static/cover.svg", [](const httplib::Request&, httplib::Response& res) {
    send(res, std::string(cover_image()), "image/svg+xml");
  });
  add_listing_routes(server, at);
  add_book_routes(server, at);
  // Addresses that match no route get the site's own "not found" page.
  server.set_error_handler([&at](const httplib::Request&, httplib::Response& res) {
    if (res.status == 404 && res.body.empty()) send_not_found(res, at);
  });
}

}  // namespace folvanta::sample
