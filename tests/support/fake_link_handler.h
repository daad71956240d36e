#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/environment.h"

namespace folvanta::testing {

// What the handler's own process was given when it started, read from /proc by the handler itself.
struct handler_process {
  std::vector<int> descriptors;  // its open descriptors, the interpreter's own script file aside
  pid_t parent = 0;
  bool leads_its_session = false;
  std::uint64_t ignored_signals = 0;  // one bit per signal, signal n at bit n - 1
  std::uint64_t blocked_signals = 0;
};

// How the fake handler ends once it has recorded its start: as xdg-open that found a browser, as
// one that found none, or as one whose browser runs in the foreground (until the object goes).
enum class handler_ending { succeeds, fails, keeps_running };

// A desktop session (DISPLAY set, a home folder of its own) with a fake `xdg-open` first on PATH,
// for the lifetime of this object; it records the arguments it is started with, one per line, to
// a file, and what its process was given.
class fake_link_handler {
 public:
  explicit fake_link_handler(handler_ending ending = handler_ending::succeeds);
  ~fake_link_handler();
  fake_link_handler(const fake_link_handler&) = delete;
  fake_link_handler& operator=(const fake_link_handler&) = delete;

  // The arguments of the first start, waiting up to a few seconds for it, and for its process to
  // have ended and been reaped; nothing if it never ran.
  std::optional<std::vector<std::string>> arguments() const;
  // The process of the first start, once arguments() has found it.
  std::optional<handler_process> process() const;
  // Whether it was started at all, after giving a stray start time to show up.
  bool started() const;
  const user_session& session() const { return session_; }

 private:
  user_session session_{user_session::desktop};
  std::filesystem::path folder_;
  std::string saved_path_;
};

// A desktop session (DISPLAY set, a home folder of its own) with nothing called `xdg-open` on PATH,
// for the lifetime of this object.
class no_link_handler {
 public:
  no_link_handler();
  ~no_link_handler();
  const user_session& session() const { return session_; }

 private:
  user_session session_{user_session::desktop};
  std::filesystem::path folder_;
  std::string saved_path_;
};

}  // namespace folvanta::testing
