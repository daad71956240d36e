/*
 * Serves declared pages and files over HTTPS from a background thread and records each GET request
 * it handles. A catch-all handler looks the path up under a mutex, first among the files and then
 * among the routes, and answers with 404 when neither has it. Files can be cut off, stalled or
 * replaced according to a schedule that requests use up. Bodies sent piece by piece come from
 * callbacks that run after the handler has returned, so they hold their own copies of what they
 * need.
 */
#include "support/https_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace folvanta::testing {
namespace {

// httplib's thread pool, counting each accepted connection as it is queued.
class counting_pool : public httplib::ThreadPool {
 public:
  counting_pool(std::shared_ptr<connection_count> count)
      : httplib::ThreadPool(4), count_(std::move(count)) {}
  void enqueue(std::function<void()> task) override {
    ++count_->made;
    // The task keeps its own share of the counters. `open` rises only when a worker starts the
    // task, so a connection still waiting in the queue counts in `made` alone.
    httplib::ThreadPool::enqueue([count = count_, task = std::move(task)] {
      const std::size_t open = ++count->open;
      // Raises the maximum without a lock. A failed exchange loads the current value into `most`,
      // so the loop ends once this thread has stored its count or another has stored one at least
      // as high.
      for (std::size_t most = count->most_open; open > most;) {
        if (count->most_open.compare_exchange_weak(most, open)) break;
      }
      task();
      --count->open;
    });
  }

 private:
  std::shared_ptr<connection_count> count_;
};

std::filesystem::path write_temporary(const std::string& text) {
  std::string name = (std::filesystem::temp_directory_path() / "folvanta-ca-XXXXXX").string();
  // mkstemp creates the file and writes the chosen name over the X's in the string's own buffer.
  const int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("cannot make a temporary file");
  close(fd);
  std::ofstream(name, std::ios::binary) << text;
  return name;
}

}  // namespace

// The authority is made first, since the CA file and the server both take their certificates from
// it.
https_fixture::https_fixture(const std::vector<std::string>& subject_alt_names)
    : authority_(tls::make_authority(subject_alt_names)),
      ca_file_(write_temporary(tls::certificate_pem(*authority_.ca.certificate))),
      server_(std::make_unique<httplib::SSLServer>(authority_.server.certificate.get(),
                                                   authority_.server.key.get())),
      connections_(std::make_shared<connection_count>()) {
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(1000);
  // The server deletes the pool it gets here, while the shared counters live on for the fixture to
  // read.
  server_->new_task_queue = [count = connections_] { return new counting_pool(count); };
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    answer(request, response);
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fixture server cannot bind");
  // The wait below means that a client can connect as soon as the constructor returns, and that
  // stop() in the destructor meets a running server.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

https_fixture::~https_fixture() {
  // Stopping makes listen_after_bind return, without which the join would wait forever.
  server_->stop();
  thread_.join();
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove(ca_file_, ignored);
}

void https_fixture::serve(const std::string& path, fixture_response response) {
  std::lock_guard lock(mutex_);
  // A path is kept in one map only. A file left behind would hide the new route, because answer()
  // looks at the files first.
  files_.erase(path);
  routes_[path] = std::move(response);
}

void https_fixture::serve_file(const std::string& path, fixture_file file) {
  std::lock_guard lock(mutex_);
  routes_.erase(path);
  files_[path] = std::move(file);
}

std::vector<received_request> https_fixture::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> https_fixture::targets() const {
  std::vector<std::string> targets;
  for (const received_request& request : requests()) targets.push_back(request.target);
  return targets;
}

void https_fixture::answer(const httplib::Request& request, httplib::Response& response) {
  std::unique_lock lock(mutex_);
  // Recorded before the lookup, so requests that end in 404 are listed too.
  requests_.push_back({request.method, request.path, request.target, request.headers});
  if (const auto file = files_.find(request.path); file != files_.end()) {
    // The lock stays held here, because answer_file uses up faults and cuts and may change the
    // file.
    return answer_file(request, response, file->second);
  }
  const auto route = routes_.find(request.path);
  if (route == routes_.end()) {
    response.status = 404;
    response.set_content("not found", "text/plain");
    return;
  }
  // A copy, since serve() may replace the route once the lock is released.
  const fixture_response declared = route->second;
  lock.unlock();  // a slow answer holds up no other
  std::this_thread::sleep_for(declared.delay);
  response.status = declared.status;
  for (const auto& [name, value] : declared.headers) response.set_header(name, value);
  if (declared.drip == std::chrono::milliseconds(0)) {
    response.set_content(declared.body, declared.content_type);
    return;
  }
  response.set_chunked_content_provider(declared.content_type,
                                        [declared](std::size_t offset, httplib::DataSink& sink) {
                                          // `offset` is the number of bytes sent so far, and each
                                          // call sends one more after the wait.
                                          if (offset >= declared.body.size()) {
                                            sink.done();
                                            return true;
                                          }
                                          std::this_thread::sleep_for(declared.drip);
                                          return sink.write(declared.body.data() + offset, 1);
                                        });
}

}  // namespace folvanta::testing

namespace folvanta::testing {

// Must be called with mutex_ held. It takes one fault off the schedule, decides between the whole
// file and the requested range, and then leaves the body to a provider.
void https_fixture::answer_file(const httplib::Request& request, httplib::Response& response,
                                fixture_file& file) {
  std::optional<fixture_fault> fault;
  if (!file.faults.empty()) {
    fault = file.faults.front();
    file.faults.erase(file.faults.begin());
  }
  using fault_kind = fixture_fault::kind;
  if (fault && fault->what == fault_kind::status) {
    // Else the library answers a Range request with 416 against the short body, not the status.
    const_cast<httplib::Request&>(request).ranges.clear();
    response.status = fault->status;
    if (!fault->retry_after.empty()) response.set_header("Retry-After", fault->retry_after);
    response.set_content("busy", "text/plain");
    return;
  }
  // The change stays for later requests, and this request goes on to be served from the new
  // content. An ETag is only replaced where the file already has one.
  if (fault && fault->what == fault_kind::new_version) {
    file.content = fault->content;
    for (auto& [name, value] : file.headers) {
      if (name == "ETag") value = fault->etag;
    }
  }
  for (const auto& [name, value] : file.headers) response.set_header(name, value);
  bool whole = !file.ranges || file.chunked;
  if (file.if_range && request.has_header("If-Range")) {
    const std::string version = request.get_header_value("If-Range");
    bool same = false;
    for (const auto& [name, value] : file.headers) {
      same = same || ((name == "ETag" || name == "Last-Modified") && value == version);
    }
    // A version that matches neither validator means the client's part is out of date. With
    // If-Range "v1" and a file whose ETag is "v2", the Range is dropped and the whole file is
    // sent.
    whole = whole || !same;
  }
  // The library reads the Range header before any handler runs and has no other way to be told
  // to answer with the whole file; the request object is its own, not const underneath.
  if (whole) const_cast<httplib::Request&>(request).ranges.clear();
  if (file.ranges && !file.chunked) response.set_header("Accept-Ranges", "bytes");
  // The providers run after the lock is released, so they share this copy, and a later new version
  // cannot alter a response under way.
  const auto content = std::make_shared<const std::string>(file.content);
  // npos stands for no cut, as no offset reaches it. A scheduled reset below takes precedence over
  // the file's own cut, which is used up all the same.
  std::size_t cut_at = file.cuts > 0 ? file.cut_at : std::string::npos;
  if (file.cuts > 0) --file.cuts;
  if (fault && fault->what == fault_kind::reset) cut_at = fault->at;
  const std::size_t stall_at =
      fault && fault->what == fault_kind::stall ? fault->at : std::string::npos;
  const auto stall_for = fault ? fault->stall_for : std::chrono::milliseconds(0);
  if (content->empty() && !file.chunked) {
    response.set_content("", file.content_type);  // the library sends no empty provided body
  } else if (file.chunked) {
    response.set_chunked_content_provider(
        file.content_type, [content, cut_at](std::size_t offset, httplib::DataSink& sink) {
          if (offset >= cut_at) return false;  // the connection breaks
          if (offset >= content->size()) {
            sink.done();
            return true;
          }
          // A piece never runs past cut_at, so exactly that many bytes are written before the next
          // call breaks the connection.
          const std::size_t end = std::min({content->size(), cut_at, offset + 64 * 1024});
          return sink.write(content->data() + offset, end - offset);
        });
  } else {
    response.set_content_provider(
        content->size(), file.content_type,
        [content, cut_at, stall_at, stall_for](std::size_t offset, std::size_t length,
                                               httplib::DataSink& sink) {
          // Offsets count from the start of the file even for a Range, so a range that begins at
          // or after cut_at gets no body bytes.
          if (offset >= cut_at) return false;
          if (offset == stall_at) std::this_thread::sleep_for(stall_for);
          // Pieces end exactly at stall_at, or the equality test above would miss it. With
          // stall_at at 100000 and the whole file asked for, full pieces are 65536 and 34464
          // bytes, and the next call sleeps before it writes.
          length =
              std::min({length, cut_at - offset, stall_at > offset ? stall_at - offset : length,
                        std::size_t{64 * 1024}});
          return sink.write(content->data() + offset, length);
        });
  }
}

}  // namespace folvanta::testing
