#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace folvanta::bench {

// What crossed the proxy since the counters were last taken.
struct traffic {
  std::uint64_t connections = 0;
  std::uint64_t tls_handshakes = 0;  // ClientHello messages seen from clients
  std::uint64_t bytes_to_server = 0;
  std::uint64_t bytes_to_client = 0;
};

// A TCP proxy on 127.0.0.1 that stands for a slow link: every chunk is delivered half a round trip
// after it arrived, in each direction, and each direction can be capped in bandwidth.
class delay_proxy {
 public:
  delay_proxy(int listen_port, int upstream_port);
  ~delay_proxy();
  delay_proxy(const delay_proxy&) = delete;
  delay_proxy& operator=(const delay_proxy&) = delete;

  // `round_trip`: added to every exchange; `bits_per_second`: 0 for no cap.
  void shape(std::chrono::microseconds round_trip, double bits_per_second);
  traffic take_traffic();
  // Connections from now on go to `upstream_port` instead.
  void forward_to(int upstream_port) { upstream_port_ = upstream_port; }

 private:
  void accept_loop();
  void relay(int from, int to, bool to_server);

  int listener_ = -1;
  std::atomic<int> upstream_port_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::int64_t> one_way_delay_us_{0};
  std::atomic<double> bits_per_second_{0};
  std::mutex mutex_;
  traffic traffic_;
  std::vector<int> sockets_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace folvanta::bench
