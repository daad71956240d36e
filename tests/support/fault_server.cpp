/*
 * Runs a small TLS server on the loopback address that answers each connection with one chosen
 * kind of failure. The constructor prepares the TLS context and the listening socket, then starts
 * a thread that accepts connections and gives each its own thread. Such a thread normally does the
 * handshake, reads the request head and then acts out the fault. The threads share one atomic stop
 * flag, which they poll between short waits, so that destruction can join them.
 */
#include "support/fault_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include <openssl/ssl.h>

namespace folvanta::testing {
namespace {

using namespace std::chrono_literals;

struct ssl_deleter {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct ssl_context_deleter {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

// Waits up to `timeout` for `socket` to become readable; false when it did not.
bool wait_readable(int socket, std::chrono::milliseconds timeout) {
  // poll gives 0 on a timeout and -1 on an error, and both count as not readable. A peer that
  // hangs up counts as readable, so the read that follows can notice it.
  pollfd watched{socket, POLLIN, 0};
  return poll(&watched, 1, static_cast<int>(timeout.count())) > 0;
}

}  // namespace

struct fault_server::tls_context {
  std::unique_ptr<SSL_CTX, ssl_context_deleter> context;
};

fault_server::fault_server(fault kind, const tls::authority& authority)
    : kind_(kind), tls_(std::make_unique<tls_context>()) {
  tls_->context.reset(SSL_CTX_new(TLS_server_method()));
  if (!tls_->context ||
      SSL_CTX_use_certificate(tls_->context.get(), authority.server.certificate.get()) != 1 ||
      SSL_CTX_use_PrivateKey(tls_->context.get(), authority.server.key.get()) != 1) {
    throw std::runtime_error("the fault server cannot set up TLS");
  }
  if (kind == fault::old_tls) {
    // At higher security levels newer OpenSSL releases refuse TLS 1.1 and below, so the version
    // range set next would not be enough.
    SSL_CTX_set_security_level(tls_->context.get(), 0);
    SSL_CTX_set_min_proto_version(tls_->context.get(), TLS1_VERSION);
    SSL_CTX_set_max_proto_version(tls_->context.get(), TLS1_1_VERSION);
  }
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0, so the system picks a free one, and getsockname below writes it back into
  // `address`.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener_);
    throw std::runtime_error("the fault server cannot listen");
  }
  port_ = ntohs(address.sin_port);
  // Started last, because the thread uses the listener and the TLS context at once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

fault_server::~fault_server() {
  stopping_ = true;
  // The acceptor goes first: it is what appends to connections_, so the vector can be walked only
  // once it has ended.
  acceptor_.join();
  for (std::thread& connection : connections_) connection.join();
  close(listener_);
}

void fault_server::accept_loop() {
  while (!stopping()) {
    // The short timeout makes the loop look at the stop flag about every 50 ms even when no client
    // comes.
    if (!wait_readable(listener_, 50ms)) continue;
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection >= 0) connections_.emplace_back([this, connection] { serve(connection); });
  }
}

void fault_server::serve(int socket) {
  const auto hold_until_stopped = [this] {
    while (!stopping()) std::this_thread::sleep_for(20ms);
  };
  if (kind_ == fault::idle) {
    hold_until_stopped();
    close(socket);
    return;
  }
  if (kind_ == fault::slow_handshake) {
    // 150 waits of 20 ms make about 3 seconds, cut short when the server stops.
    for (int waited = 0; waited < 150 && !stopping(); ++waited) std::this_thread::sleep_for(20ms);
  }
  std::unique_ptr<SSL, ssl_deleter> ssl(SSL_new(tls_->context.get()));
  SSL_set_fd(ssl.get(), socket);
  std::string request;
  if (SSL_accept(ssl.get()) == 1) {
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && !stopping()) {
      // Bytes that OpenSSL has already decrypted no longer show up in poll, so SSL_pending is
      // asked too.
      if (!wait_readable(socket, 50ms) && SSL_pending(ssl.get()) == 0) continue;
      const int got = SSL_read(ssl.get(), buffer, sizeof buffer);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
  }
  const auto send = [&](const std::string& text) {
    return SSL_write(ssl.get(), text.data(), static_cast<int>(text.size())) > 0;
  };
  switch (kind_) {
    case fault::stall:
      // Only the 6 bytes of "<html>" follow, of the 1000 promised, so the client keeps waiting for
      // the rest.
      send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1000\r\n\r\n<html>");
      hold_until_stopped();
      break;
    case fault::reset: {
      send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n" +
           std::string(5000, 'x'));
      linger abort_on_close{1, 0};  // closing then sends RST instead of FIN
      setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
      break;
    }
    case fault::endless: {
      send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n");
      // The size line is hexadecimal: 4000 stands for the 0x4000 = 16384 bytes after it. The two
      // must stay equal, or the client sees a malformed chunk instead of an endless body.
      const std::string chunk = "4000\r\n" + std::string(0x4000, 'x') + "\r\n";
      while (!stopping() && send(chunk)) {
      }
      break;
    }
    case fault::drip:
      send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n");
      while (!stopping() && send("x")) std::this_thread::sleep_for(200ms);
      break;
    case fault::slow_handshake:
    case fault::old_tls:
      send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
      break;
    case fault::idle:
      break;
  }
  // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close it.
  close(socket);
}

}  // namespace folvanta::testing
