#include "support/http2_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace folvanta::testing {

int free_loopback_port() {
  const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = socket_fd >= 0 &&
                     bind(socket_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                     getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (socket_fd >= 0) close(socket_fd);
  if (!bound) throw std::runtime_error("no free port on 127.0.0.1");
  return ntohs(address.sin_port);
}

namespace {

bool accepts_connections(int port) {
  const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = socket_fd >= 0 && connect(socket_fd, reinterpret_cast<sockaddr*>(&address),
                                                   sizeof address) == 0;
  if (socket_fd >= 0) close(socket_fd);
  return connected;
}

std::string written(const std::filesystem::path& file, const std::string& text) {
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

http2_front::http2_front(int backend_port, const front_identity& identity, int port)
    : port_(port), process_(front_command(folder_.path(), port_, backend_port, identity), false) {
  for (int waited = 0; !accepts_connections(port_); ++waited) {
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

std::vector<std::string> http2_front::answered() const {
  std::ifstream log(folder_.path() / "access.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

}  // namespace folvanta::testing
