#include "support/environment.h"

#include <cstdlib>

namespace folvanta::testing {

scoped_variables::~scoped_variables() {
  for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved) {
    if (saved->second) {
      setenv(saved->first.c_str(), saved->second->c_str(), 1);
    } else {
      unsetenv(saved->first.c_str());
    }
  }
}

void scoped_variables::remember(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

void scoped_variables::set(const std::string& name, const std::string& value) {
  remember(name);
  setenv(name.c_str(), value.c_str(), 1);
}

void scoped_variables::unset(const std::string& name) {
  remember(name);
  unsetenv(name.c_str());
}

user_session::user_session(kind chosen) {
  variables_.set("HOME", home().string());
  variables_.unset("XDG_CONFIG_HOME");
  variables_.unset("XDG_STATE_HOME");
  variables_.unset("WAYLAND_DISPLAY");
  if (chosen == desktop) {
    variables_.set("DISPLAY", ":0");
  } else {
    variables_.unset("DISPLAY");
  }
}

}  // namespace folvanta::testing
