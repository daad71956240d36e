/*
 * Accepts clients on a loopback port, learns from an HTTP CONNECT or SOCKS5 handshake where each
 * wants to go, and relays bytes in both directions. One thread accepts and each client gets a
 * thread of its own. Whatever host is asked for, the connection goes to the same port on this
 * machine; the requested name is just recorded. The threads share the stop flag, which waiting
 * loops check about every 50 ms, and the list of tunnels, which a mutex guards.
 */
#include "support/tunnel_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <stdexcept>

#include "support/loopback.h"

namespace folvanta::testing {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

constexpr std::size_t most_clients = 16;
constexpr auto handshake_limit = 5s;  // for a client to say where it wants to go
constexpr auto idle_limit = 10s;      // for a tunnel with no byte moving either way

// Reads exactly `size` bytes, unless the peer closes, `deadline` passes or `stopping` is set.
bool read_exactly(int socket, void* into, std::size_t size, clock::time_point deadline,
                  const std::atomic<bool>& stopping) {
  auto* bytes = static_cast<unsigned char*>(into);
  for (std::size_t got = 0; got < size;) {
    if (stopping || clock::now() > deadline) return false;
    pollfd watched{socket, POLLIN, 0};
    // Waits in 50 ms slices, so that the deadline and the stop flag are checked again even when
    // the peer sends nothing.
    if (poll(&watched, 1, 50) <= 0) continue;
    const ssize_t count = recv(socket, bytes + got, size - got, 0);
    // Zero means the peer has closed and a negative count is an error; bytes already read are
    // given up in both cases.
    if (count <= 0) return false;
    got += static_cast<std::size_t>(count);
  }
  return true;
}

bool write_all(int socket, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t sent = 0; sent < size;) {
    // send may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed connection into an error return instead of a SIGPIPE.
    const ssize_t count = send(socket, bytes + sent, size - sent, MSG_NOSIGNAL);
    if (count <= 0) return false;
    sent += static_cast<std::size_t>(count);
  }
  return true;
}

bool write_all(int socket, const std::string& text) {
  return write_all(socket, text.data(), text.size());
}

// The port at the end of "host:port"; 0 when there is none.
int port_of(const std::string& tunnel) {
  // Searches from the end because an IPv6 host has colons of its own: "[::1]:443" gives 443.
  const std::size_t colon = tunnel.rfind(':');
  if (colon == tunnel.npos) return 0;
  try {
    // stoi throws on text without a leading number and on values too large for an int; both end as
    // 0, like a port outside 1 to 65535.
    const int port = std::stoi(tunnel.substr(colon + 1));
    return port > 0 && port < 65536 ? port : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// Copies bytes both ways until either side closes, nothing moves for the idle limit, or the
// proxy stops.
void relay(int client, int upstream, const std::atomic<bool>& stopping) {
  std::array<pollfd, 2> watched{{{client, POLLIN, 0}, {upstream, POLLIN, 0}}};
  auto last_moved = clock::now();
  std::array<char, 16384> buffer;
  while (!stopping && clock::now() - last_moved < idle_limit) {
    if (poll(watched.data(), watched.size(), 50) <= 0) continue;
    for (std::size_t side = 0; side < watched.size(); ++side) {
      // Any event counts, not just POLLIN: after a hang-up or an error, recv returns zero or less
      // and the relay ends.
      if (watched[side].revents == 0) continue;
      const ssize_t count = recv(watched[side].fd, buffer.data(), buffer.size(), 0);
      if (count <= 0 ||
          !write_all(watched[1 - side].fd, buffer.data(), static_cast<std::size_t>(count))) {
        return;
      }
      // Bytes in either direction restart the idle limit for both.
      last_moved = clock::now();
    }
  }
}

}  // namespace

// Binding to port 0 lets the system choose, and getsockname reads the choice back. The accepting
// thread starts last, when the listener and port_ are set.
tunnel_proxy::tunnel_proxy(proxy_protocol protocol) : protocol_(protocol) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener_ >= 0) close(listener_);
    throw std::runtime_error("the proxy cannot listen");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters. Joining the acceptor first means that connections_ no longer grows while it
// is walked, and the listener is closed after the thread that polls it has ended.
tunnel_proxy::~tunnel_proxy() {
  stopping_ = true;
  acceptor_.join();
  for (std::thread& connection : connections_) connection.join();
  close(listener_);
}

std::vector<std::string> tunnel_proxy::tunnels() const {
  std::lock_guard lock(mutex_);
  return tunnels_;
}

void tunnel_proxy::accept_loop() {
  while (!stopping()) {
    pollfd watched{listener_, POLLIN, 0};
    if (poll(&watched, 1, 50) <= 0) continue;
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    // Finished threads stay in connections_ until the destructor joins them, so this counts the
    // clients taken so far, not those still connected.
    if (connections_.size() >= most_clients) {
      close(client);
      continue;
    }
    connections_.emplace_back([this, client] { serve(client); });
  }
}

void tunnel_proxy::serve(int client) {
  const std::string tunnel = protocol_ == proxy_protocol::http_connect
                                 ? read_http_connect(client)
                                 : read_socks5_connect(client);
  // An empty tunnel means that the handshake failed, and no connection is tried.
  const int upstream = tunnel.empty() ? -1 : connect_locally(port_of(tunnel));
  if (!tunnel.empty()) {
    // Recorded before the reply is sent, so a client that has its answer can already find its
    // tunnel in the list. Tunnels whose connection failed are listed too.
    std::lock_guard lock(mutex_);
    tunnels_.push_back(tunnel);
  }
  const bool connected = upstream >= 0;
  if (protocol_ == proxy_protocol::http_connect) {
    write_all(client, connected ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                : "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
  } else {
    // Succeeded (0) or connection refused (5); the bound address is not used by clients.
    const unsigned char reply[] = {
        5, static_cast<unsigned char>(connected ? 0 : 5), 0, 1, 127, 0, 0, 1, 0, 0};
    write_all(client, reply, sizeof reply);
  }
  // The relay leaves both sockets open when it returns; they are closed here, by the thread that
  // owns them.
  if (connected) {
    relay(client, upstream, stopping_);
    close(upstream);
  }
  close(client);
}

// Reads one byte at a time to stop exactly after the blank line, since whatever follows belongs to
// the tunnel and must be left for relay. The size check ends a request that goes past 8192 bytes
// without a blank line.
std::string tunnel_proxy::read_http_connect(int client) {
  const auto deadline = clock::now() + handshake_limit;
  std::string request;
  char byte = 0;
  while (!request.ends_with("\r\n\r\n")) {
    if (request.size() > 8192 || !read_exactly(client, &byte, 1, deadline, stopping_)) return {};
    request.push_back(byte);
  }
  // "CONNECT host:port HTTP/1.1"
  if (!request.starts_with("CONNECT ")) return {};
  // The target starts at 8, the length of "CONNECT ". In "CONNECT a.test:443 HTTP/1.1" the next
  // space is at 18, so 10 characters are taken: "a.test:443".
  const std::size_t end = request.find(' ', 8);
  return end == request.npos ? std::string() : request.substr(8, end - 8);
}

// Follows the SOCKS5 exchange: the client's methods, the chosen method, then the request. An empty
// result means failure at any step, and one deadline covers them all.
std::string tunnel_proxy::read_socks5_connect(int client) {
  const auto deadline = clock::now() + handshake_limit;
  const auto read = [&](void* into, std::size_t size) {
    return read_exactly(client, into, size, deadline, stopping_);
  };
  unsigned char greeting[2];
  unsigned char methods[255];
  // The second byte says how many methods follow. It is at most 255, the size of the array, so the
  // read fits.
  if (!read(greeting, 2) || greeting[0] != 5 || greeting[1] == 0 || !read(methods, greeting[1])) {
    return {};
  }
  bool without_authentication = false;
  for (int method = 0; method < greeting[1]; ++method)
    without_authentication |= methods[method] == 0;
  // Method 0 is no authentication; 0xFF tells the client that none of its methods is accepted, and
  // the handshake ends there.
  const unsigned char choice[] = {5, static_cast<unsigned char>(without_authentication ? 0 : 0xFF)};
  if (!write_all(client, choice, sizeof choice) || !without_authentication) return {};

  unsigned char request[4];  // version, command, reserved, address type
  // Command 1 is CONNECT, the one command handled.
  if (!read(request, 4) || request[0] != 5 || request[1] != 1) return {};
  std::string host;
  if (request[3] == 1) {  // IPv4
    unsigned char ip[4];
    if (!read(ip, 4)) return {};
    char text[INET_ADDRSTRLEN];
    host = inet_ntop(AF_INET, ip, text, sizeof text);
  } else if (request[3] == 3) {  // a host name, for the proxy to resolve
    unsigned char length = 0;
    if (!read(&length, 1)) return {};
    // A name comes as one length byte and then that many characters without a terminator, so the
    // string is sized first and filled in place.
    host.resize(length);
    if (!read(host.data(), length)) return {};
  } else if (request[3] == 4) {  // IPv6
    unsigned char ip[16];
    if (!read(ip, 16)) return {};
    char text[INET6_ADDRSTRLEN];
    // The brackets keep the address's own colons apart from the one before the port.
    host = "[" + std::string(inet_ntop(AF_INET6, ip, text, sizeof text)) + "]";
  } else {
    return {};
  }
  unsigned char port[2];
  if (!read(port, 2)) return {};
  // The port arrives high byte first: 1 and 187 give 256 + 187 = 443.
  return host + ":" + std::to_string(port[0] << 8 | port[1]);
}

}  // namespace folvanta::testing
