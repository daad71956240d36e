/*
 * Puts the program's state folder under LOCALAPPDATA, read as UTF-16; unset or empty gives an
 * empty path.
 */
#include <cstdlib>

#include "platform/state_folder.h"

namespace folvanta::platform {

std::filesystem::path state_folder() {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local == nullptr || *local == L'\0') return {};
  return std::filesystem::path(local) / L"folvanta";
}

}  // namespace folvanta::platform
