#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temporary_folder.h"

namespace folvanta::testing {

// Environment variables set or removed for the lifetime of this object, then put back.
class scoped_variables {
 public:
  scoped_variables() = default;
  ~scoped_variables();
  scoped_variables(const scoped_variables&) = delete;
  scoped_variables& operator=(const scoped_variables&) = delete;

  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The user's session as the program sees it: a home folder of its own (so nothing lands in the
// real one; no XDG_CONFIG_HOME or XDG_STATE_HOME, so ~/.config and ~/.local/state apply), with or
// without a desktop (DISPLAY).
class user_session {
 public:
  enum kind { desktop, no_desktop };
  explicit user_session(kind chosen);

  const std::filesystem::path& home() const { return home_.path(); }
  std::filesystem::path downloads() const { return home() / "Downloads"; }

 private:
  temporary_folder home_;
  scoped_variables variables_;
};

}  // namespace folvanta::testing
