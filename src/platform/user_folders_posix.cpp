#include "platform/user_folders.h"

namespace folvanta::platform {
namespace {

std::optional<std::string> set_value(const environment_lookup& environment, const char* name) {
  std::optional<std::string> value = environment(name);
  if (value && value->empty()) value.reset();
  return value;
}

}  // namespace

std::optional<std::string> home_folder(const environment_lookup& environment) {
  return set_value(environment, "HOME");
}

std::optional<std::string> config_folder(const environment_lookup& environment) {
  if (auto config_home = set_value(environment, "XDG_CONFIG_HOME");
      config_home && config_home->starts_with('/')) {
    return config_home;
  }
  if (const auto home = home_folder(environment)) return *home + "/.config";
  return std::nullopt;
}

std::string config_file_rule(std::string_view program, std::string_view file) {
  std::string inside = "/";
  inside.append(program).append("/").append(file);
  return "$XDG_CONFIG_HOME" + inside + ", else ~/.config" + inside;
}

}  // namespace folvanta::platform
