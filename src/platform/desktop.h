#pragma once

#include <filesystem>

namespace folvanta::platform {

// Whether a desktop can take a link from this run. On Linux and the BSDs that needs a graphical
// session (DISPLAY or WAYLAND_DISPLAY set and not empty) or WSL, whose wslview hands links to
// Windows; over SSH or on a console there is none. Windows and macOS always have one.
bool has_desktop();

// Whether the run is under the Windows Subsystem for Linux.
bool under_wsl();

// The user's download folder, which need not exist yet: on Linux and the BSDs XDG_DOWNLOAD_DIR from
// user-dirs.dirs (in $XDG_CONFIG_HOME, else ~/.config), else ~/Downloads; on Windows the known
// folder Downloads; on macOS ~/Downloads. Empty when no home folder is known.
std::filesystem::path user_download_folder();

}  // namespace folvanta::platform
