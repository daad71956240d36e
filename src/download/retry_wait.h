#pragma once

#include <chrono>

#include "site/transfer.h"

namespace folvanta {

// Waits `wait`, unless Ctrl+C comes first: then at once, and false.
bool wait_unless_stopped(std::chrono::milliseconds wait);

// While one lives, the waits of wait_unless_stopped move `runner`'s transfers on instead of
// sleeping: saves side by side go on while a page's retry or the pause between requests waits.
class transfers_move_in_waits {
 public:
  explicit transfers_move_in_waits(transfer_runner& runner);
  ~transfers_move_in_waits();
  transfers_move_in_waits(const transfers_move_in_waits&) = delete;
  transfers_move_in_waits& operator=(const transfers_move_in_waits&) = delete;

 private:
  transfer_runner* outer_;
};

// Spaces a run's requests: each one but the first waits `gap` before it goes out.
class request_spacing {
 public:
  explicit request_spacing(std::chrono::milliseconds gap) : gap_(gap) {}
  // Before a request; false when Ctrl+C ended the wait.
  bool before_request();

 private:
  std::chrono::milliseconds gap_;
  bool first_ = true;
};

}  // namespace folvanta
