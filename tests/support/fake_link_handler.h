#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/environment.h"

namespace folvanta::testing {

// A desktop session (DISPLAY set, a home folder of its own) with a fake `xdg-open` first on PATH,
// for the lifetime of this object; it records the arguments it is started with, one per line, to
// a file.
class fake_link_handler {
 public:
  fake_link_handler();
  ~fake_link_handler();
  fake_link_handler(const fake_link_handler&) = delete;
  fake_link_handler& operator=(const fake_link_handler&) = delete;

  // The arguments of the first start, waiting up to a few seconds for it; nothing if it never ran.
  std::optional<std::vector<std::string>> arguments() const;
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
