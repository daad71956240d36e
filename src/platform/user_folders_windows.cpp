/*
 * Finds the per-user folders on Windows by asking the caller's environment lookup, and spells the
 * matching file places for help text. The rules keep the variable's name unexpanded, so they need
 * no lookup.
 */
#include "platform/user_folders.h"

namespace folvanta::platform {

std::optional<std::string> home_folder(const environment_lookup& environment) {
  return set_value(environment, "USERPROFILE");
}

std::optional<std::string> config_folder(const environment_lookup& environment) {
  return set_value(environment, "APPDATA");
}

std::optional<std::string> state_home_folder(const environment_lookup& environment) {
  return set_value(environment, "LOCALAPPDATA");
}

// The same folder as state_home_folder, so a state file and a data file must not share a path
// below it.
std::optional<std::string> data_home_folder(const environment_lookup& environment) {
  return set_value(environment, "LOCALAPPDATA");
}

std::string config_file_rule(std::string_view program, std::string_view file) {
  std::string rule = "%APPDATA%\\";
  return rule.append(program).append("\\").append(file);
}

std::string data_file_rule(std::string_view program, std::string_view file) {
  std::string rule = "%LOCALAPPDATA%\\";
  return rule.append(program).append("\\").append(file);
}

}  // namespace folvanta::platform
