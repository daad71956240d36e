#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <memory>

#include "platform/desktop.h"

namespace folvanta::platform {
namespace {

struct task_memory_deleter {
  void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

// A folder named by a variable of the environment, read in UTF-16; empty when it is not set.
std::filesystem::path folder_from_variable(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value != nullptr && *value != L'\0' ? std::filesystem::path(value)
                                             : std::filesystem::path();
}

std::filesystem::path home_folder() {
  return folder_from_variable(L"USERPROFILE");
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
  const std::unique_ptr<wchar_t, task_memory_deleter> owned(found);
  if (SUCCEEDED(result) && found != nullptr) return std::filesystem::path(found);
  const std::filesystem::path home = home_folder();
  return home.empty() ? home : home / L"Downloads";
}

}  // namespace folvanta::platform
