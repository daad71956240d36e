/*
 * Takes the download folder from the shell's known folders and falls back to Downloads in the home
 * folder; the other two answers are fixed.
 */
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "platform/arguments.h"
#include "platform/desktop.h"
#include "platform/user_folders.h"

namespace folvanta::platform {
namespace {

struct task_memory_deleter {
  void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

// The home folder, read as UTF-8, as a path.
std::filesystem::path home_path() {
  const std::string home = home_folder(environment_variable).value_or("");
  // The char8_t string makes path decode UTF-8; plain char would be read in the ANSI code page.
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(home.data()), home.size()));
}

}  // namespace

bool under_wsl() {
  return false;
}

bool has_desktop() {
  return true;
}

std::filesystem::path user_download_folder() {
  wchar_t* found = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &found);
  // Owned before the result is checked, since the buffer must be freed even when the call fails.
  const std::unique_ptr<wchar_t, task_memory_deleter> owned(found);
  if (SUCCEEDED(result) && found != nullptr) return std::filesystem::path(found);
  const std::filesystem::path home = home_path();
  return home.empty() ? home : home / L"Downloads";
}

}  // namespace folvanta::platform
