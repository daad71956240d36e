#pragma once

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/loopback.h"
#include "support/temporary_folder.h"

namespace folvanta::testing {

// What the front shows its clients and how it trusts its backend, as PEM texts.
struct front_identity {
  std::string certificate;                 // the front's certificate
  std::string key;                         // its private key
  std::string backend_ca;                  // the CA the backend's certificate must chain to
  std::string backend_name = "localhost";  // the name that certificate must carry
};

// nghttpx (Debian's nghttp2-proxy) on 127.0.0.1 as an HTTP/2 front over TLS before an HTTPS
// backend that speaks HTTP/1.1, as a CDN stands before a site. Listening when the constructor
// returns, stopped when this object goes away.
class http2_front {
 public:
  // `port`: where it listens, such as one a site was told it is reached at beforehand.
  http2_front(int backend_port, const front_identity& identity, int port = free_loopback_port());
  ~http2_front();
  http2_front(const http2_front&) = delete;
  http2_front& operator=(const http2_front&) = delete;

  int port() const { return port_; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

  // One request the front has answered: such as port "41022", protocol "h2", path "/a" and
  // status "200". One client port is one connection.
  struct answer {
    std::string client_port, protocol, path, status;
    std::string line() const { return client_port + " " + protocol + " " + path + " " + status; }
  };
  // Every request it has answered, in the order they ended.
  std::vector<answer> answered() const;

 private:
  temporary_folder folder_;
  int port_;
  child_process process_;
};

}  // namespace folvanta::testing
