/*
 * Relays TCP connections between loopback ports while imposing a delay and a bandwidth cap, and
 * counts what passes. One thread accepts clients and opens a matching upstream connection; each
 * pair then gets two relays, one per direction, and each relay runs a reader and a writer joined
 * by a queue. The shaping values are atomics read for each chunk, while the traffic counters are
 * guarded by a mutex that the relays share. Shutdown has to stop accepting before it wakes and
 * joins the relays.
 */
#include "delay_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <string>

namespace folvanta::bench {
namespace {

using clock_type = std::chrono::steady_clock;

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// Without this the kernel may hold small writes back until earlier data is acknowledged, adding
// waits to the shaped delay.
void no_delay(int socket) {
  const int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Finds TLS ClientHello messages in the client's byte stream by following its record headers.
class client_hello_counter {
 public:
  // State survives between calls, so a record split over several reads is still followed. For
  // example, 16 03 01 02 00 gives a length of 0x0200 = 512, and a next byte of 01 counts as one
  // hello.
  std::uint64_t feed(const char* data, std::size_t size) {
    std::uint64_t found = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const auto byte = static_cast<unsigned char>(data[i]);
      if (header_bytes_ < 5) {
        header_[header_bytes_++] = byte;
        if (header_bytes_ == 5) remaining_ = (header_[3] << 8) | header_[4];
        continue;
      }
      if (remaining_ > 0 && at_record_start_ && header_[0] == 0x16 && byte == 0x01) ++found;
      at_record_start_ = false;
      if (--remaining_ == 0) {
        header_bytes_ = 0;
        at_record_start_ = true;
      }
    }
    return found;
  }

 private:
  unsigned char header_[5] = {};
  int header_bytes_ = 0;
  int remaining_ = 0;
  bool at_record_start_ = true;
};

struct chunk {
  std::string bytes;
  clock_type::time_point deliver_at;
  // Travels through the queue like data, so it takes effect after the bytes before it.
  bool end = false;
};

}  // namespace

delay_proxy::delay_proxy(int listen_port, int upstream_port) : upstream_port_(upstream_port) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in address = loopback(listen_port);
  if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0) {
    close(listener_);
    throw std::runtime_error("the proxy cannot listen on port " + std::to_string(listen_port));
  }
  acceptor_ = std::thread([this] { accept_loop(); });
}

delay_proxy::~delay_proxy() {
  // The acceptor goes first, so no sockets or threads are added afterwards. Shutdown then wakes
  // relays blocked in recv, and descriptors are closed only after the joins, so no relay can touch
  // a reused number.
  stopping_ = true;
  acceptor_.join();
  {
    // Released before the joins, since relays take this mutex to count traffic.
    std::lock_guard lock(mutex_);
    for (const int socket : sockets_) shutdown(socket, SHUT_RDWR);
  }
  for (std::thread& thread : threads_) thread.join();
  for (const int socket : sockets_) close(socket);
  close(listener_);
}

void delay_proxy::shape(std::chrono::microseconds round_trip, double bits_per_second) {
  one_way_delay_us_ = round_trip.count() / 2;
  bits_per_second_ = bits_per_second;
}

traffic delay_proxy::take_traffic() {
  std::lock_guard lock(mutex_);
  const traffic taken = traffic_;
  traffic_ = {};
  return taken;
}

void delay_proxy::accept_loop() {
  while (!stopping_) {
    pollfd watched{listener_, POLLIN, 0};
    // The timeout lets the loop notice stopping_ within about 50 ms even when no client comes.
    if (poll(&watched, 1, 50) <= 0) continue;
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in upstream = loopback(upstream_port_);
    if (connect(server, reinterpret_cast<const sockaddr*>(&upstream), sizeof upstream) != 0) {
      close(client);
      close(server);
      continue;
    }
    no_delay(client);
    no_delay(server);
    std::lock_guard lock(mutex_);
    ++traffic_.connections;
    sockets_.insert(sockets_.end(), {client, server});
    threads_.emplace_back([this, client, server] { relay(client, server, true); });
    threads_.emplace_back([this, client, server] { relay(server, client, false); });
  }
}

// Carries one direction: a reader stamps each chunk with its delivery time (after the link has
// carried it at the capped rate, plus half a round trip), a writer delivers it then.
void delay_proxy::relay(int from, int to, bool to_server) {
  std::mutex queue_mutex;
  std::condition_variable queued;
  std::deque<chunk> queue;
  std::thread writer([&] {
    while (true) {
      std::unique_lock lock(queue_mutex);
      queued.wait(lock, [&] { return !queue.empty(); });
      chunk next = std::move(queue.front());
      queue.pop_front();
      // Unlocked before sleeping, so the reader can go on queueing chunks during the delay.
      lock.unlock();
      std::this_thread::sleep_until(next.deliver_at);
      if (next.end) break;
      for (std::size_t sent = 0; sent < next.bytes.size();) {
        const ssize_t count =
            send(to, next.bytes.data() + sent, next.bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) break;
        sent += static_cast<std::size_t>(count);
      }
    }
    // Closes just the sending side, so the opposite direction can finish.
    shutdown(to, SHUT_WR);
  });

  client_hello_counter hellos;
  clock_type::time_point link_free = clock_type::now();
  char buffer[16384];
  while (true) {
    const ssize_t count = recv(from, buffer, sizeof buffer, 0);
    const auto now = clock_type::now();
    chunk next{std::string(buffer, count > 0 ? static_cast<std::size_t>(count) : 0), now,
               count <= 0};
    // Read once, so the test for zero and the division agree even if shape() runs meanwhile.
    const double rate = bits_per_second_;
    // A chunk starts when the link is free, and idle time earns no credit. At 20 Mbit/s, 16384
    // bytes take about 6.55 ms, so two such chunks read together leave the link at 6.55 and 13.1
    // ms; the delay is added afterwards and does not occupy the link.
    const auto start = std::max(now, link_free);
    const auto on_the_wire = rate > 0
                                 ? std::chrono::duration_cast<clock_type::duration>(
                                       std::chrono::duration<double>(next.bytes.size() * 8 / rate))
                                 : clock_type::duration::zero();
    link_free = start + on_the_wire;
    next.deliver_at = link_free + std::chrono::microseconds(one_way_delay_us_.load());
    if (count > 0) {
      std::lock_guard lock(mutex_);
      (to_server ? traffic_.bytes_to_server : traffic_.bytes_to_client) +=
          static_cast<std::uint64_t>(count);
      if (to_server)
        traffic_.tls_handshakes += hellos.feed(buffer, static_cast<std::size_t>(count));
    }
    {
      std::lock_guard lock(queue_mutex);
      queue.push_back(std::move(next));
    }
    queued.notify_one();
    if (count <= 0) break;
  }
  writer.join();
}

}  // namespace folvanta::bench
