#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tls_identity.h"

namespace folvanta::testing {

// How the fault server misbehaves on every connection.
enum class fault {
  idle,            // accepts the connection and never says anything, not even TLS
  stall,           // answers with headers, then sends nothing more
  reset,           // sends headers and part of the body, then resets the connection
  endless,         // a chunked body that never ends
  slow_handshake,  // completes TLS only after a long wait
  drip,            // a body that never ends, one byte every 200 ms
  old_tls          // speaks TLS 1.1 at most, then answers "ok"
};

// A TLS server on 127.0.0.1 that misbehaves in one configurable way, with a certificate from
// `authority`, until it is destroyed.
class fault_server {
 public:
  fault_server(fault kind, const tls::authority& authority);
  ~fault_server();
  fault_server(const fault_server&) = delete;
  fault_server& operator=(const fault_server&) = delete;

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  struct tls_context;
  void accept_loop();
  void serve(int socket);
  bool stopping() const { return stopping_; }

  fault kind_;
  std::unique_ptr<tls_context> tls_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

}  // namespace folvanta::testing
