// folvanta-sample-site: the offline sample site, served over HTTPS on loopback.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include "catalogue.h"
#include "identity_store.h"
#include "options.h"
#include "pages.h"
#include "routes.h"

namespace folvanta::sample {
namespace {

constexpr std::string_view program_name = "folvanta-sample-site";

std::string utc_timestamp() {
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  return {text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts)};
}

// A client chooses its request target, and the log may be a terminal: every byte that is not
// printable ASCII is written as \xNN (and a backslash as \\), so no client can drive it.
std::string printable(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(ch);
    } else {
      out.append({'\\', 'x', hex[byte >> 4], hex[byte & 0xF]});
    }
  }
  return out;
}

// One line per event, whole lines only: requests are served on several threads.
class request_log {
 public:
  explicit request_log(std::ostream& out) : out_(out) {}

  void write(std::string_view line) {
    const auto stamped = utc_timestamp() + " " + printable(line) + "\n";
    const std::lock_guard lock(mutex_);
    out_ << stamped << std::flush;
  }

 private:
  std::ostream& out_;
  std::mutex mutex_;
};

// SIGINT and SIGTERM are blocked in every thread and taken by sigwait in one watcher
// thread, which may then call Server::stop(): a signal handler may not.
sigset_t block_stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

class stop_on_signal {
 public:
  stop_on_signal(httplib::Server& server, const sigset_t& signals, request_log& log)
      : server_(server), signals_(signals), log_(log), watcher_([this] { watch(); }) {}
  stop_on_signal(const stop_on_signal&) = delete;
  stop_on_signal& operator=(const stop_on_signal&) = delete;

  // Called once the server has returned: wakes a watcher that saw no signal.
  ~stop_on_signal() {
    server_returned_ = true;
    pthread_kill(watcher_.native_handle(), SIGTERM);
    watcher_.join();
  }

 private:
  void watch() {
    int received = 0;
    sigwait(&signals_, &received);
    if (server_returned_) return;
    log_.write(received == SIGINT ? "stopping on SIGINT" : "stopping on SIGTERM");
    // stop() does nothing before the server has entered its accept loop, and a signal
    // can come that early: repeat it until the server has returned.
    while (!server_returned_) {
      server_.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  httplib::Server& server_;
  sigset_t signals_;
  request_log& log_;
  std::atomic<bool> server_returned_{false};
  std::thread watcher_;  // last: it starts running once the members above are set
};

std::string host_in_address(const std::string& host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

// cpp-httplib only reports that binding failed; a probe socket bound the same way
// tells why.
int probe_bind_error(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    return EADDRNOTAVAIL;
  }
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
  const int probe = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (probe < 0) return errno;
  const int yes = 1;
  ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  const int error = ::bind(probe, found->ai_addr, found->ai_addrlen) == 0 ? 0 : errno;
  ::close(probe);
  return error;
}

std::string bind_failure(const std::string& host, int port) {
  const auto port_text = std::to_string(port);
  switch (const int error = probe_bind_error(host, port)) {
    case EADDRINUSE:
      return "port " + port_text + " is already in use";
    case EACCES:
      return "no permission to listen on port " + port_text;
    case EADDRNOTAVAIL:
      return "cannot listen on " + host + ": not an address of this machine";
    case 0:
      return "cannot listen on " + host_in_address(host) + ":" + port_text;
    default:
      return "cannot listen on " + host_in_address(host) + ":" + port_text + ": " +
             std::strerror(error);
  }
}

void configure(httplib::Server& server, request_log& log) {
  // Without it every response waits for the client's delayed acknowledgement (~40 ms).
  server.set_tcp_nodelay(true);
  // The default closes a connection after 5 requests; the program reuses one for a session.
  server.set_keep_alive_max_count(1000);
  // Not the library's default SO_REUSEPORT: with it, a second server could bind a port
  // that is already served, and the "already in use" case would never be seen.
  server.set_socket_options([](socket_t socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server.set_logger([&log](const httplib::Request& req, const httplib::Response& res) {
    // After the library's compression: the body size is what went over the wire.
    log.write(req.method + " " + req.target + " " + std::to_string(res.status) + " " +
              std::to_string(res.body.size()));
  });
}

std::ofstream open_log_file(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::app);
  if (!out) throw std::runtime_error("cannot open the log file " + file.string());
  return out;
}

int serve(const options& chosen, request_log& log, const sigset_t& stop_signals) {
  const auto books = catalogue::load(chosen.catalogue).on_day(chosen.day);
  const site at{books, chosen.origin, chosen.look};
  const auto identity = load_or_make_identity(chosen.state_dir);
  if (identity.newly_made) {
    log.write("made a new certificate authority: " + (chosen.state_dir / "ca.pem").string());
  }
  httplib::SSLServer server(identity.server.certificate.get(), identity.server.key.get());
  if (!server.is_valid()) throw std::runtime_error("cannot set up TLS with the stored identity");
  configure(server, log);
  add_routes(server, at);
  if (!server.bind_to_port(chosen.host, chosen.port)) {
    std::cerr << program_name << ": " << bind_failure(chosen.host, chosen.port) << '\n';
    return 2;
  }
  log.write("listening on https://" + host_in_address(chosen.host) + ":" +
            std::to_string(chosen.port) + " (links use " + chosen.origin + ")" +
            (chosen.look == skin::second ? ", second skin" : ""));
  {
    const stop_on_signal stopper(server, stop_signals, log);
    server.listen_after_bind();
  }
  log.write("stopped");
  return 0;
}

int run(const options& chosen) {
  // Before any thread starts, so that every thread inherits the mask.
  const auto stop_signals = block_stop_signals();
  std::ofstream log_file;
  if (chosen.log_file) log_file = open_log_file(*chosen.log_file);
  request_log log(chosen.log_file ? static_cast<std::ostream&>(log_file) : std::cerr);
  return serve(chosen, log, stop_signals);
}

}  // namespace
}  // namespace folvanta::sample

int main(int argc, char** argv) {
  using namespace folvanta::sample;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  options chosen;
  try {
    chosen = parse_options(arguments, FOLVANTA_SAMPLE_CATALOGUE);
  } catch (const usage_error& error) {
    std::cerr << program_name << ": " << error.what() << " (see --help)\n";
    return 2;
  }
  if (chosen.help) {
    std::cout << usage_text();
    return 0;
  }
  try {
    return run(chosen);
  } catch (const std::exception& error) {
    std::cerr << program_name << ": " << error.what() << '\n';
    return 1;
  }
}
