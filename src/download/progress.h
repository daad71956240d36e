#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace folvanta {

// A size as people read it, to three figures: "512 B", "12.3 KB", "2.64 MB", "1.20 GB"
// (1 KB = 1024 bytes).
std::string format_size(std::uint64_t bytes);

// How a transfer stands at one moment.
struct transfer_snapshot {
  std::string name;                        // the file's name in the folder
  std::uint64_t bytes = 0;                 // in the file so far
  std::optional<std::uint64_t> total;      // the file's whole size, when the server said it
  std::optional<double> bytes_per_second;  // none until half a second of data has come
  bool resumed = false;                    // the file continues what an earlier attempt left
};

// The terminal's progress line, at most `columns` - 1 columns wide, so that it never wraps (0:
// unknown, taken as 80). The name, the percentage, bytes so far ("续传 " before them when resumed)
// and in all, speed and time left; bytes and speed alone when the size is unknown. Where it does
// not fit, the name is cut first, then time left and then speed are left out. Every field keeps
// its width, so a later line of the same width covers an earlier one exactly.
std::string progress_line(const transfer_snapshot& snapshot, std::size_t columns);

// The progress line of a batch of saves side by side, at most `columns` - 1 columns wide (0:
// unknown, taken as 80): LINKs done of all, the bytes that came and their rate ("--/s" until it is
// known). Figures are left out from the last when it does not fit.
std::string batch_progress_line(std::size_t done, std::size_t total, std::uint64_t bytes,
                                std::optional<double> bytes_per_second, std::size_t columns);

// Follows one transfer's bytes and says when its progress is worth showing: at once, then at most
// ten times a second.
class progress_tracker {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  // `bytes`: what the file held before this transfer (a resumed download).
  progress_tracker(std::string_view name, std::uint64_t bytes, std::optional<std::uint64_t> total,
                   bool resumed);
  // The snapshot to show now, when one is due.
  std::optional<transfer_snapshot> update(std::uint64_t bytes, time_point now);
  // The last snapshot, always due.
  transfer_snapshot finish(std::uint64_t bytes, time_point now);

 private:
  transfer_snapshot snapshot(std::uint64_t bytes, time_point now);

  std::string name_;
  std::uint64_t start_bytes_;
  std::optional<std::uint64_t> total_;
  bool resumed_;
  // The speed is measured from the first data on, without it: it may have waited in a buffer.
  std::optional<time_point> first_data_;
  std::uint64_t first_bytes_ = 0;
  std::optional<time_point> last_shown_;
};

}  // namespace folvanta
