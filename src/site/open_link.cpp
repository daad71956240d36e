#include "site/open_link.h"

#ifdef _WIN32
#include <shellapi.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;
#endif

namespace folvanta {

#ifdef _WIN32

hand_off open_link(const std::string& address) {
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, address.data(), static_cast<int>(address.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, address.data(), static_cast<int>(address.size()), wide.data(),
                      length);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32 ? hand_off::started : hand_off::unavailable;
}

#else

namespace {

#ifdef __APPLE__
constexpr char handler[] = "open";
#else
constexpr char handler[] = "xdg-open";
#endif

// Starts the handler with its standard streams on /dev/null; 0 or the errno of the failure.
int spawn_handler(const std::string& address) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  std::string program = handler;
  std::string argument = address;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, handler, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

}  // namespace

hand_off open_link(const std::string& address) {
  // The handler is started from a short-lived middle process, so it is adopted by init when the
  // middle exits and never lingers as our zombie, and we need not wait for it.
  const pid_t middle = fork();
  if (middle < 0) return hand_off::unavailable;
  if (middle == 0) _exit(spawn_handler(address) == 0 ? 0 : 127);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0) {
    if (errno != EINTR) return hand_off::unavailable;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? hand_off::started : hand_off::unavailable;
}

#endif

}  // namespace folvanta
