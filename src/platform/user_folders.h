#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace folvanta::platform {

// An environment variable's value as UTF-8; nothing when it is not set.
using environment_lookup = std::function<std::optional<std::string>(const std::string& name)>;

// The value of the variable `name` when it is set and not empty.
std::optional<std::string> set_value(const environment_lookup& environment, const char* name);

// The user's home folder: HOME on Linux, the BSDs and macOS, USERPROFILE on Windows. Nothing when
// that variable is unset or empty: then no path can start from the home folder.
std::optional<std::string> home_folder(const environment_lookup& environment);

// The folder that holds each program's per-user settings: XDG_CONFIG_HOME when it is an absolute
// path (a relative one is to be ignored, the XDG Base Directory rule), else ~/.config; %APPDATA% on
// Windows. Nothing when none of these is known.
std::optional<std::string> config_folder(const environment_lookup& environment);

// The folder that holds each program's per-user state, such as how to resume a download:
// XDG_STATE_HOME when it is an absolute path, else ~/.local/state; %LOCALAPPDATA% on Windows.
// Nothing when none of these is known.
std::optional<std::string> state_home_folder(const environment_lookup& environment);

// The folder that holds each program's per-user data, such as its library of saved books:
// XDG_DATA_HOME when it is an absolute path, else ~/.local/share; %LOCALAPPDATA% on Windows.
// Nothing when none of these is known.
std::optional<std::string> data_home_folder(const environment_lookup& environment);

// This program's data_home_folder(), from the process's environment: $XDG_DATA_HOME/folvanta, else
// $HOME/.local/share/folvanta; on Windows %LOCALAPPDATA%\folvanta. Empty when none is known.
std::filesystem::path data_folder();

// This program's state_home_folder(), from the process's environment: $XDG_STATE_HOME/folvanta,
// else $HOME/.local/state/folvanta; on Windows %LOCALAPPDATA%\folvanta. It need not exist yet.
// Empty when none is known.
std::filesystem::path state_folder();

// `file` inside `program`'s folder of config_folder(), written as the help names it for this
// system, e.g. "$XDG_CONFIG_HOME/folvanta/config.toml, else ~/.config/folvanta/config.toml".
std::string config_file_rule(std::string_view program, std::string_view file);

// `file` inside `program`'s folder of data_home_folder(), written as the help names it.
std::string data_file_rule(std::string_view program, std::string_view file);

}  // namespace folvanta::platform
