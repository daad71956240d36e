#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace folvanta {

// A size as people read it, to three figures: "512 B", "12.3 KB", "2.64 MB", "1.20 GB"
// (1 KB = 1024 bytes).
std::string format_size(std::uint64_t bytes);

// How a transfer stands.
struct transfer_state {
  std::uint64_t bytes = 0;             // in the file so far
  std::optional<std::uint64_t> total;  // the file's whole size, when the server said it
  double bytes_per_second = 0;         // since the body began to arrive
};

// The terminal's progress line: the name, then the percentage, bytes, speed and time left, or
// bytes and speed alone when the size is unknown. Every field keeps its width, so a later line
// covers an earlier one exactly; it fits 80 columns.
std::string progress_line(std::string_view name, const transfer_state& state);

// Draws the progress line of one transfer on a terminal, at most ten times a second; writes
// nothing when the output is no terminal.
class progress_meter {
 public:
  // `start_bytes`: what the file held before this transfer (a resumed download).
  progress_meter(console& io, std::string_view name, std::uint64_t start_bytes,
                 std::optional<std::uint64_t> total);
  void update(std::uint64_t bytes);
  // Draws the last state and ends the line.
  void finish(std::uint64_t bytes);

 private:
  void draw(std::uint64_t bytes, std::chrono::steady_clock::time_point now);

  console& io_;
  std::string name_;
  std::uint64_t start_bytes_;
  std::optional<std::uint64_t> total_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> last_drawn_;
};

}  // namespace folvanta
