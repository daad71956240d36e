#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace folvanta::testing {

// Puts a fake `xdg-open` first on PATH for the lifetime of this object; it records the
// arguments it is started with, one per line, to a file.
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

 private:
  std::filesystem::path folder_;
  std::string saved_path_;
};

// Leaves nothing called `xdg-open` on PATH for the lifetime of this object.
class no_link_handler {
 public:
  no_link_handler();
  ~no_link_handler();

 private:
  std::filesystem::path folder_;
  std::string saved_path_;
};

}  // namespace folvanta::testing
