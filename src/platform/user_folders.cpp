/*
 * Turns the per-user base folders found in the process's environment into this program's own, by
 * adding "folvanta"; an unknown base stays an empty path, not a relative one.
 */
#include "platform/user_folders.h"

#include "platform/arguments.h"

namespace folvanta::platform {

std::optional<std::string> set_value(const environment_lookup& environment, const char* name) {
  std::optional<std::string> value = environment(name);
  // Empty counts as unset, so callers have one case to test.
  if (value && value->empty()) value.reset();
  return value;
}

namespace {

std::filesystem::path program_folder(const std::optional<std::string>& folder) {
  if (!folder) return {};
  // UTF-8, as environment_variable gives it, whatever the system's code page.
  return std::filesystem::path(std::u8string(folder->begin(), folder->end())) / "folvanta";
}

}  // namespace

std::filesystem::path state_folder() {
  return program_folder(state_home_folder(environment_variable));
}

std::filesystem::path data_folder() {
  return program_folder(data_home_folder(environment_variable));
}

}  // namespace folvanta::platform
