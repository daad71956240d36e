/*
 * Finds the per-user folders from the environment and words the same rules for the help. The three
 * folder lookups share xdg_folder(), which tries the XDG variable and then the home folder.
 */
#include "platform/user_folders.h"

namespace folvanta::platform {
namespace {

// The XDG Base Directory rule: `variable` when it holds an absolute path (a relative one is to be
// ignored), else `below_home` inside the home folder.
std::optional<std::string> xdg_folder(const environment_lookup& environment, const char* variable,
                                      const char* below_home) {
  // set_value() has already dropped an empty value; a relative one such as "state" falls through
  // to the home folder.
  if (auto folder = set_value(environment, variable); folder && folder->starts_with('/')) {
    return folder;
  }
  // The literal brings its own leading slash: "/home/user" and "/.config" give
  // "/home/user/.config".
  if (const auto home = home_folder(environment)) return *home + below_home;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> home_folder(const environment_lookup& environment) {
  return set_value(environment, "HOME");
}

std::optional<std::string> config_folder(const environment_lookup& environment) {
  return xdg_folder(environment, "XDG_CONFIG_HOME", "/.config");
}

std::optional<std::string> state_home_folder(const environment_lookup& environment) {
  return xdg_folder(environment, "XDG_STATE_HOME", "/.local/state");
}

std::optional<std::string> data_home_folder(const environment_lookup& environment) {
  return xdg_folder(environment, "XDG_DATA_HOME", "/.local/share");
}

// Text only, without looking at the environment, so its fallback must be kept the same as the one
// in config_folder().
std::string config_file_rule(std::string_view program, std::string_view file) {
  std::string inside = "/";
  inside.append(program).append("/").append(file);
  return "$XDG_CONFIG_HOME" + inside + ", else ~/.config" + inside;
}

// Its fallback likewise has to match data_home_folder().
std::string data_file_rule(std::string_view program, std::string_view file) {
  std::string inside = "/";
  inside.append(program).append("/").append(file);
  return "$XDG_DATA_HOME" + inside + ", else ~/.local/share" + inside;
}

}  // namespace folvanta::platform
