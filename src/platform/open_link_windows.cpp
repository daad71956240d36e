#include "platform/open_link.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "platform/windows_console.h"

namespace folvanta {
namespace {

// COM on this thread for as long as it lives: ShellExecuteW may hand the address to a shell
// extension, which needs it.
class com_scope {
 public:
  com_scope()
      : started_(
            SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
  }
  ~com_scope() {
    if (started_) CoUninitialize();
  }
  com_scope(const com_scope&) = delete;
  com_scope& operator=(const com_scope&) = delete;

 private:
  bool started_;
};

}  // namespace

hand_off open_link(const std::string& address, std::chrono::milliseconds) {
  if (!is_web_address(address)) return hand_off::refused;
  const com_scope com;
  const std::wstring wide = platform::utf8_to_utf16(address);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32 ? hand_off::started : hand_off::unavailable;
}

}  // namespace folvanta
