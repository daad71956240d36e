#include "platform/user_folders.h"

#include "platform/arguments.h"

namespace folvanta::platform {

std::optional<std::string> set_value(const environment_lookup& environment, const char* name) {
  std::optional<std::string> value = environment(name);
  if (value && value->empty()) value.reset();
  return value;
}

std::filesystem::path state_folder() {
  const std::optional<std::string> folder = state_home_folder(environment_variable);
  if (!folder) return {};
  // UTF-8, as environment_variable gives it, whatever the system's code page.
  return std::filesystem::path(std::u8string(folder->begin(), folder->end())) / "folvanta";
}

}  // namespace folvanta::platform
