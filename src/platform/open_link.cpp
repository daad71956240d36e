#include "platform/open_link.h"

#include <algorithm>
#include <cctype>

#ifdef _WIN32
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "platform/windows_console.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/desktop.h"

extern char** environ;
#endif

namespace folvanta {

#ifdef _WIN32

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

hand_off start_handler(const std::string& address) {
  const com_scope com;
  const std::wstring wide = platform::utf8_to_utf16(address);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32 ? hand_off::started : hand_off::unavailable;
}

}  // namespace

#else

namespace {

// The handlers to try, in order. Under WSL, xdg-open often has no desktop to talk to, while
// wslview hands the link to Windows.
std::vector<std::string> handlers() {
#ifdef __APPLE__
  return {"open"};
#else
  if (platform::under_wsl()) return {"wslview", "xdg-open"};
  return {"xdg-open"};
#endif
}

// Starts `handler` with the address as its one argument and its standard streams on /dev/null;
// 0 or the errno of the failure.
int spawn_handler(const std::string& handler, const std::string& address) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  std::string program = handler;
  std::string argument = address;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

// Runs in the middle process: the first handler that starts wins.
int spawn_any_handler(const std::string& address) {
  for (const std::string& handler : handlers()) {
    if (spawn_handler(handler, address) == 0) return 0;
  }
  return 127;
}

}  // namespace

hand_off start_handler(const std::string& address) {
  // The handler is started from a short-lived middle process, so it is adopted by init when the
  // middle exits and never lingers as our zombie, and we need not wait for it.
  const pid_t middle = fork();
  if (middle < 0) return hand_off::unavailable;
  if (middle == 0) _exit(spawn_any_handler(address));
  int status = 0;
  while (waitpid(middle, &status, 0) < 0) {
    if (errno != EINTR) return hand_off::unavailable;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? hand_off::started : hand_off::unavailable;
}

#endif

bool is_web_address(std::string_view address) {
  const auto begins_with = [&](std::string_view scheme) {
    return address.size() > scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), address.begin(), [](char a, char b) {
             return a == std::tolower(static_cast<unsigned char>(b));
           });
  };
  return begins_with("http://") || begins_with("https://");
}

hand_off open_link(const std::string& address) {
  if (!is_web_address(address)) return hand_off::refused;
  return start_handler(address);
}

}  // namespace folvanta
