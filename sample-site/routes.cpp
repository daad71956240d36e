#include "routes.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "chapter.h"
#include "cover_image.h"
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

// A date of the catalogue (YYYY-MM-DD) as an HTTP date, midnight UTC.
std::string http_date(const std::string& day) {
  std::tm parts{};
  if (std::sscanf(day.c_str(), "%d-%d-%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday) != 3) {
    return {};
  }
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  const std::time_t moment = timegm(&parts);
  gmtime_r(&moment, &parts);
  char text[64];
  return {text, std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts)};
}

// The library reads a Range header before any handler runs, and has no other way to be told that
// the whole file must go out: the request is its own object, not const underneath.
void ignore_range(const httplib::Request& req) {
  const_cast<httplib::Request&>(req).ranges.clear();
}

// A stored file, as a static file server sends it: its length, an ETag and its date, and the
// byte ranges that resuming a download asks for (unless If-Range names another version).
void send_stored_file(const httplib::Request& req, httplib::Response& res, std::string body,
                      const std::string& etag, const std::string& date,
                      const std::string& disposition) {
  res.set_header("ETag", etag);
  res.set_header("Last-Modified", date);
  res.set_header("Accept-Ranges", "bytes");
  res.set_header("Content-Disposition", disposition);
  // A client that holds this version is told so, as by a static file server (If-None-Match wins
  // over If-Modified-Since).
  const bool held = req.has_header("If-None-Match")
                        ? req.get_header_value("If-None-Match") == etag
                        : req.has_header("If-Modified-Since") &&
                              req.get_header_value("If-Modified-Since") == date;
  if (held) {
    res.status = 304;
    return;
  }
  if (req.has_header("If-Range")) {
    const std::string version = req.get_header_value("If-Range");
    if (version != etag && version != date) ignore_range(req);
  }
  const auto content = std::make_shared<const std::string>(std::move(body));
  res.set_content_provider(
      content->size(), text_type,
      [content](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(content->data() + offset, std::min<std::size_t>(length, 64 * 1024));
      });
}

// A file made on the fly, as a script streams it: chunked, with no length, no validator and no
// ranges.
void send_streamed_file(const httplib::Request& req, httplib::Response& res, std::string body) {
  ignore_range(req);
  const auto content = std::make_shared<const std::string>(std::move(body));
  res.set_chunked_content_provider(
      text_type, [content](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= content->size()) {
          sink.done();
          return true;
        }
        return sink.write(content->data() + offset,
                          std::min<std::size_t>(content->size() - offset, 64 * 1024));
      });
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
          std::string body = whole_book_file(*item);
          const std::string etag = "\"" + item->id + "-" + std::to_string(body.size()) + "\"";
          // filename* in RFC 8187 form, so the Chinese name survives; filename for old clients.
          return send_stored_file(req, res, std::move(body), etag, http_date(item->updated),
                                  "attachment; filename=\"" + item->id +
                                      ".txt\"; filename*=UTF-8''" +
                                      percent_encode(item->title + ".txt", "", false));
        }
        if (item != nullptr && file == item->id + "-sample.txt") {
          return send_streamed_file(req, res, sample_file(*item, at.books.category_of(*item)));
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
  server.Get(R"(/covers/(\d+)\.jpg)", [&at](const httplib::Request& req, httplib::Response& res) {
    const auto* item = at.books.find_book(req.matches[1].str());
    if (item == nullptr) return send_not_found(res, at);
    send(res, cover_jpeg(*item), "image/jpeg");
  });
  add_listing_routes(server, at);
  add_book_routes(server, at);
  // Addresses that match no route get the site's own "not found" page.
  server.set_error_handler([&at](const httplib::Request&, httplib::Response& res) {
    // A route's own 404 (a book that does not exist) has its page already, as a content provider.
    if (res.status == 404 && res.body.empty() && !res.has_header("Content-Type")) {
      send_not_found(res, at);
    }
  });
}

}  // namespace folvanta::sample
