#include <windows.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/windows_console.h"

namespace {

using folvanta::platform::unique_handle;

// Set in the copy started by rerun_in_hidden_console, so that it never starts another.
constexpr const wchar_t* rerun_marker = L"FOLVANTA_TESTS_IN_HIDDEN_CONSOLE";

bool has_console() {
  const unique_handle screen(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         0, nullptr));
  return folvanta::platform::is_console(screen.get());
}

// Lets a child process share this standard handle, when there is one.
HANDLE shared(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  return handle;
}

// Runs this program again with the same arguments and standard handles, in a console of its own
// that has no window, and gives its exit code. Wine started without a terminal gives a program no
// console at all; a console without a window still works there (and anywhere on Windows).
int rerun_in_hidden_console() {
  wchar_t program[MAX_PATH];
  if (GetModuleFileNameW(nullptr, program, MAX_PATH) >= MAX_PATH) return 1;
  std::wstring command_line = GetCommandLineW();
  SetEnvironmentVariableW(rerun_marker, L"1");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = shared(STD_INPUT_HANDLE);
  startup.hStdOutput = shared(STD_OUTPUT_HANDLE);
  startup.hStdError = shared(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program, command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "cannot start the tests in a console: error %lu\n", GetLastError());
    return 1;
  }
  const unique_handle thread(process.hThread);
  const unique_handle child(process.hProcess);
  WaitForSingleObject(child.get(), INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(child.get(), &code);
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  if (!has_console() && GetEnvironmentVariableW(rerun_marker, nullptr, 0) == 0) {
    return rerun_in_hidden_console();
  }
  // Left out unless named: PageWork.QueriesAndTheParseStopAtThePagesBounds stops a page with
  // std::raise(SIGINT), and on Windows, where Ctrl+C comes as a console control event rather than
  // a signal, the C runtime's default for SIGINT ends the whole test program.
  GTEST_FLAG_SET(filter, "-PageWork.QueriesAndTheParseStopAtThePagesBounds");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
