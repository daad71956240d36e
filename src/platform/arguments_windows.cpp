/*
 * Reads arguments and environment values through the wide Windows calls and converts each string
 * with utf16_to_utf8.
 */
#include "platform/arguments.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>

#include "platform/windows_console.h"

namespace folvanta::platform {
namespace {

struct local_free {
  void operator()(wchar_t** memory) const { LocalFree(memory); }
};

}  // namespace

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int count = 0;
  // The pointers and the strings they point to share one block, so a single LocalFree releases
  // them all.
  const std::unique_ptr<wchar_t*, local_free> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(utf16_to_utf8(wide.get()[i]));
  return arguments;
}

std::optional<std::string> environment_variable(const std::string& name) {
  const std::wstring wide_name = utf8_to_utf16(name);
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;  // not set (an empty value also needs room for its NUL)
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  // On success the length leaves out the NUL: "abc" gives size 4, then length 3. A value that grew
  // in between returns the larger size it needs.
  if (length >= size) return std::nullopt;  // changed under us
  value.resize(length);
  return utf16_to_utf8(value);
}

}  // namespace folvanta::platform
