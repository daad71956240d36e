/*
 * Starts nghttpx as a child process between HTTP/2 clients and a TLS backend, and reads back what
 * it answered. The keys, certificates and logs live in a temporary folder; the constructor writes
 * the PEM files, launches the proxy and waits until its port takes connections. Answers are read
 * from the access log, so they are parsed anew on each call.
 */
#include "support/http2_front.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace folvanta::testing {
namespace {

std::string written(const std::filesystem::path& file, const std::string& text) {
  // The unnamed stream is closed at the end of this statement, so the text is in the file before
  // its path is handed on.
  std::ofstream(file, std::ios::binary) << text;
  return file.string();
}

std::vector<std::string> front_command(const std::filesystem::path& folder, int port,
                                       int backend_port, const front_identity& identity) {
  const std::string key = written(folder / "front-key.pem", identity.key);
  const std::string certificate = written(folder / "front.pem", identity.certificate);
  const std::string backend_ca = written(folder / "backend-ca.pem", identity.backend_ca);
  return {
      FOLVANTA_NGHTTPX,
      "--conf=/dev/null",  // nothing from the machine's own configuration
      "--frontend=127.0.0.1," + std::to_string(port),
      "--backend=127.0.0.1," + std::to_string(backend_port) + ";;tls;sni=" + identity.backend_name,
      "--cacert=" + backend_ca,
      "--workers=1",
      "--no-ocsp",
      "--accesslog-file=" + (folder / "access.log").string(),
      "--accesslog-format=$remote_port $alpn $path $status",
      "--errorlog-file=" + (folder / "error.log").string(),
      key,
      certificate};
}

}  // namespace

// The members are set up in declaration order: the folder must exist before front_command writes
// into it, and it is removed only after the process member is gone.
http2_front::http2_front(int backend_port, const front_identity& identity, int port)
    : port_(port), process_(front_command(folder_.path(), port_, backend_port, identity), false) {
  // Tries about every 10 ms, for some 5 seconds at most, and gives up early when the process has
  // ended.
  for (int waited = 0;; ++waited) {
    if (const int connection = connect_locally(port_); connection >= 0) {
      close(connection);
      break;
    }
    if (!process_.running() || waited == 500) {
      throw std::runtime_error(std::string("nghttpx (") + FOLVANTA_NGHTTPX +
                               ") did not start; scripts/install-deps test installs it");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

http2_front::~http2_front() {
  process_.terminate();
}

std::vector<http2_front::answer> http2_front::answered() const {
  std::ifstream log(folder_.path() / "access.log");
  std::vector<answer> answers;
  for (std::string line; std::getline(log, line);) {
    std::istringstream fields(line);
    answer each;
    // The order matches the fields of --accesslog-format, so the two must change together.
    fields >> each.client_port >> each.protocol >> each.path >> each.status;
    answers.push_back(std::move(each));
  }
  return answers;
}

}  // namespace folvanta::testing
