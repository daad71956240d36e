#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace folvanta::testing {

enum class proxy_protocol {
  http_connect,  // an HTTP proxy, tunnelling with CONNECT
  socks5         // a SOCKS5 proxy without authentication (RFC 1928), CONNECT only
};

// A proxy on 127.0.0.1 that tunnels every client to 127.0.0.1, at the port asked for, whatever
// host it names: a made-up host name then reaches a local server through the proxy only. It
// serves a few clients, drops one that stays silent for seconds, and stops with the object.
class tunnel_proxy {
 public:
  explicit tunnel_proxy(proxy_protocol protocol);
  ~tunnel_proxy();
  tunnel_proxy(const tunnel_proxy&) = delete;
  tunnel_proxy& operator=(const tunnel_proxy&) = delete;

  // The proxy's address for a client: `scheme`://127.0.0.1:port.
  std::string address(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_);
  }
  // Each tunnel asked for, as "host:port" with the host as the client named it, in order.
  std::vector<std::string> tunnels() const;

 private:
  void accept_loop();
  void serve(int client);
  bool stopping() const { return stopping_; }
  // The host and port a client asks for, after the protocol's greeting; empty when it asks for
  // nothing usable. Answers the client itself only on failure.
  std::string read_http_connect(int client);
  std::string read_socks5_connect(int client);

  proxy_protocol protocol_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
  mutable std::mutex mutex_;
  std::vector<std::string> tunnels_;
};

}  // namespace folvanta::testing
