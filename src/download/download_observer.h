#pragma once

#include <string>
#include <string_view>

#include "download/progress.h"
#include "download/save_result.h"

namespace folvanta {

// Whoever shows a download to the reader: the download screen on the console, or a command on
// standard error. save_file tells it what happens, in order; it formats nothing itself.
class download_observer {
 public:
  virtual ~download_observer() = default;
  // Before the first request: the address asked for.
  virtual void started(std::string_view address) = 0;
  // While the body comes: at once, then at most ten times a second.
  virtual void progressed(const transfer_snapshot& snapshot) = 0;
  // The body has ended, whole or not: its last state. Not called when no body began.
  virtual void finished(const transfer_snapshot& snapshot) = 0;
  // The file is in place under its own name; what follows a save (an EPUB) comes after this.
  virtual void saved(const saved_file&) {}
  // An attempt failed in a way that may pass: `line` says what, and how long until the next one.
  virtual void retrying(const std::string&) {}
};

}  // namespace folvanta
