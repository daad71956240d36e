/*
 * Answers desktop questions from the environment and, for the download folder, from
 * user-dirs.dirs. user_download_folder finds the home and config folders, then xdg_download_dir
 * scans the file through quoted_value; without a usable value there, the answer is Downloads in
 * the home folder. Nothing is cached, so each call looks again.
 */
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/arguments.h"
#include "platform/desktop.h"
#include "platform/user_folders.h"

namespace folvanta::platform {
namespace {

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The value of `line` when it assigns `name` ("NAME=\"value\"", as xdg-user-dirs writes it), with
// its backslash escapes undone; nothing for any other line.
std::optional<std::string> quoted_value(std::string_view line, std::string_view name) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (!line.starts_with(name) || line.substr(name.size()).substr(0, 2) != "=\"") {
    return std::nullopt;
  }
  line.remove_prefix(name.size() + 2);
  std::string value;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') return value;
    // Skips the backslash and keeps the next character as it is, so an escaped quote does not end
    // the value.
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    value.push_back(line[i]);
  }
  return std::nullopt;  // no closing quote
}

// XDG_DOWNLOAD_DIR from `file`: "$HOME/…" or an absolute path; nothing when it is not there.
std::optional<std::filesystem::path> xdg_download_dir(const std::filesystem::path& file,
                                                      const std::filesystem::path& home) {
  std::ifstream in(file);
  std::optional<std::string> value;
  for (std::string line; std::getline(in, line);) {
    // A later assignment replaces an earlier one, as when a shell reads the file.
    if (auto found = quoted_value(line, "XDG_DOWNLOAD_DIR")) value = std::move(found);
  }
  if (!value) return std::nullopt;
  if (!home.empty() && *value == "$HOME") return home;
  // Six characters drop the slash too: "$HOME/Files" leaves "Files". With a leading slash, the
  // path's / operator would discard home.
  if (!home.empty() && value->starts_with("$HOME/")) return home / value->substr(6);
  if (value->starts_with('/')) return std::filesystem::path(*value);
  return std::nullopt;
}

}  // namespace

bool under_wsl() {
#ifdef __APPLE__
  return false;
#else
  return is_set("WSL_DISTRO_NAME") || access("/proc/sys/fs/binfmt_misc/WSLInterop", F_OK) == 0;
#endif
}

bool has_desktop() {
#ifdef __APPLE__
  return true;
#else
  return is_set("DISPLAY") || is_set("WAYLAND_DISPLAY") || under_wsl();
#endif
}

std::filesystem::path user_download_folder() {
  const std::filesystem::path home = home_folder(environment_variable).value_or("");
  if (const auto config = config_folder(environment_variable)) {
    if (auto chosen = xdg_download_dir(std::filesystem::path(*config) / "user-dirs.dirs", home)) {
      return *chosen;
    }
  }
  // An empty home stays empty, as joining would give a "Downloads" relative to the working
  // directory.
  return home.empty() ? home : home / "Downloads";
}

}  // namespace folvanta::platform
