#pragma once

#include <filesystem>

namespace folvanta::platform {

// The folder where the program keeps what it must remember between runs, such as how to resume a
// download; it need not exist yet. $XDG_STATE_HOME/folvanta (an absolute XDG_STATE_HOME only), else
// $HOME/.local/state/folvanta; on Windows %LOCALAPPDATA%\folvanta. Empty when none is known.
std::filesystem::path state_folder();

}  // namespace folvanta::platform
