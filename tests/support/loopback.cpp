/*
 * Opens IPv4 stream sockets on the loopback interface, either to find a free port or to connect to
 * one. Both functions build their address with the same helper and close the socket themselves
 * when a step fails.
 */
#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace folvanta::testing {
namespace {

sockaddr_in loopback_address(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

}  // namespace

int free_loopback_port() {
  const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 asks the system to choose a port, and getsockname then writes the chosen one over this
  // address.
  sockaddr_in address = loopback_address(0);
  socklen_t length = sizeof address;
  const bool bound = socket_fd >= 0 &&
                     bind(socket_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                     getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  // Closing comes before the throw so that a failed bind leaves no descriptor open.
  if (socket_fd >= 0) close(socket_fd);
  if (!bound) throw std::runtime_error("no free port on 127.0.0.1");
  return ntohs(address.sin_port);
}

int connect_locally(int port) {
  const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback_address(port);
  if (socket_fd >= 0 &&
      connect(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    // From here the caller owns the descriptor and has to close it.
    return socket_fd;
  }
  if (socket_fd >= 0) close(socket_fd);
  return -1;
}

}  // namespace folvanta::testing
