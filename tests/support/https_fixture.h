#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

#include "tls_identity.h"

namespace folvanta::testing {

struct fixture_response {
  int status = 200;
  std::string body;
  std::string content_type = "text/html";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // how long the server waits before it answers
  std::chrono::milliseconds drip{0};   // when set, the body goes out one byte per this, chunked
};

// One misbehaviour of the faulty site, for one request of a file.
struct fixture_fault {
  enum class kind {
    status,       // answers `status` (429, 503 …) with `retry_after` when it is not empty
    reset,        // the connection breaks once the body's first `at` bytes are out
    stall,        // the body stops for `stall_for` once its first `at` bytes are out
    new_version,  // the file becomes `content` with the ETag `etag` from this request on
  } what = kind::status;
  int status = 503;
  std::string retry_after{};
  std::size_t at = 0;
  std::chrono::milliseconds stall_for{0};
  std::string content{};
  std::string etag{};
};

// A file served for download from memory. The library answers a Range request itself (206) unless
// `ranges` is off or an If-Range names another version; then the whole file comes (200).
struct fixture_file {
  std::string content;
  std::string content_type = "application/octet-stream";
  std::vector<std::pair<std::string, std::string>> headers;  // ETag, Content-Disposition, …
  bool chunked = false;  // no Content-Length: chunked transfer coding (ranges ignored then)
  bool ranges = true;
  bool if_range =
      true;  // false: a Range is answered whatever version If-Range names, as some caches do
  // The next `cuts` responses close the connection once the file's first `cut_at` bytes are out.
  std::size_t cut_at = 0;
  int cuts = 0;
  // The faulty site's schedule: each request takes the first fault left, until none is.
  std::vector<fixture_fault> faults{};
};

// The connections a server has taken: in all, open now, and the most open at one time.
struct connection_count {
  std::atomic<std::size_t> made{0};
  std::atomic<std::size_t> open{0};
  std::atomic<std::size_t> most_open{0};
};

struct received_request {
  std::string method;
  std::string path;
  std::string target;  // the path with its query, as sent
  httplib::Headers headers;
};

// A real HTTPS server on 127.0.0.1 (ephemeral port, certificate from a CA made for this run)
// serving the responses a test declares per path; any other path answers 404.
class https_fixture {
 public:
  // `subject_alt_names`: the names the server's certificate is valid for.
  explicit https_fixture(const std::vector<std::string>& subject_alt_names = {"IP:127.0.0.1",
                                                                              "DNS:localhost"});
  ~https_fixture();
  https_fixture(const https_fixture&) = delete;
  https_fixture& operator=(const https_fixture&) = delete;

  void serve(const std::string& path, fixture_response response);
  void serve_file(const std::string& path, fixture_file file);
  void serve_page(const std::string& path, std::string html) {
    serve(path, fixture_response{.body = std::move(html)});
  }

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string ca_file() const { return ca_file_.string(); }
  // The CA certificate that ca_file() holds, in PEM form.
  std::string ca_certificates() const { return tls::certificate_pem(*authority_.ca.certificate); }
  int port() const { return port_; }
  const tls::authority& authority() const { return authority_; }

  std::vector<received_request> requests() const;
  std::vector<std::string> targets() const;  // the target of each request, in order
  std::size_t connections() const { return connections_->made; }
  // The most connections it served at one time.
  std::size_t most_connections_at_once() const { return connections_->most_open; }

 private:
  void answer(const httplib::Request& request, httplib::Response& response);
  void answer_file(const httplib::Request& request, httplib::Response& response,
                   fixture_file& file);

  tls::authority authority_;
  std::filesystem::path ca_file_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::shared_ptr<connection_count> connections_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, fixture_response> routes_;
  std::map<std::string, fixture_file> files_;
  std::vector<received_request> requests_;
};

}  // namespace folvanta::testing
