#include <cstdlib>
#include <string_view>

#include "platform/state_folder.h"

namespace folvanta::platform {

std::filesystem::path state_folder() {
  const char* state_home = std::getenv("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is invalid and to be ignored.
  if (state_home != nullptr && state_home[0] == '/') {
    return std::filesystem::path(state_home) / "folvanta";
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || std::string_view(home).empty()) return {};
  return std::filesystem::path(home) / ".local" / "state" / "folvanta";
}

}  // namespace folvanta::platform
