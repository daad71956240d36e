#include "platform/open_link.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/desktop.h"

extern char** environ;

namespace folvanta {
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

// Where `program` is found on PATH, searched as execvp searches it, but here, before the child
// exists, so that the child only has to exec.
std::optional<std::string> find_program(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/bin:/usr/bin";
  while (true) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    const std::string candidate =
        (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
    struct stat file {};
    if (stat(candidate.c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

// Owns one of posix_spawn's setting objects (file actions or attributes), made by `init` and
// freed by `destroy`.
template <typename Object, int (*init)(Object*), int (*destroy)(Object*)>
class spawn_object {
 public:
  spawn_object() { init(&object_); }
  ~spawn_object() { destroy(&object_); }
  spawn_object(const spawn_object&) = delete;
  spawn_object& operator=(const spawn_object&) = delete;
  Object* get() { return &object_; }

 private:
  Object object_;
};

using spawn_actions = spawn_object<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                   posix_spawn_file_actions_destroy>;
using spawn_attributes =
    spawn_object<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// Leaves the child no descriptor of ours from 3 on: the site's connection and any pipe of our own
// would otherwise outlive us in the browser. Returns the spawn flag that this takes, if any.
#ifdef __APPLE__
short close_from_three(spawn_actions&) {
  return POSIX_SPAWN_CLOEXEC_DEFAULT;  // every descriptor the actions do not name
}
#else
short close_from_three(spawn_actions& actions) {
  posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  return 0;
}
#endif

// Starts `program` with `address` as its one argument, in a session of its own (so Ctrl+C and a
// closing terminal do not reach it), its standard streams on /dev/null and no other descriptor of
// ours, every signal at its default and none blocked. The child only execs: no allocation, no
// environment lookup.
std::optional<pid_t> spawn_handler(const std::string& program, const std::string& address) {
  const std::optional<std::string> file = find_program(program);
  if (!file) return std::nullopt;
  spawn_actions actions;
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(actions.get(), fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                     0);
  }
  const short close_flag = close_from_three(actions);
  spawn_attributes attributes;
  sigset_t every_signal;
  sigfillset(&every_signal);
  sigdelset(&every_signal, SIGKILL);
  sigdelset(&every_signal, SIGSTOP);
  sigset_t no_signal;
  sigemptyset(&no_signal);
  posix_spawnattr_setsigdefault(attributes.get(), &every_signal);
  posix_spawnattr_setsigmask(attributes.get(), &no_signal);
  posix_spawnattr_setflags(attributes.get(),
                           static_cast<short>(POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF |
                                              POSIX_SPAWN_SETSIGMASK | close_flag));
  std::string name = program;
  std::string argument = address;
  char* argv[] = {name.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, file->c_str(), actions.get(), attributes.get(), argv, environ) != 0) {
    return std::nullopt;
  }
  return pid;
}

enum class handler_end { succeeded, failed, still_running };

// Waits up to `window` for the handler to end, reaping it when it does.
handler_end wait_for_end(pid_t pid, std::chrono::milliseconds window) {
  using clock = std::chrono::steady_clock;
  const clock::time_point deadline = clock::now() + window;
  std::chrono::milliseconds pause(1);
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? handler_end::succeeded
                                                           : handler_end::failed;
    }
    if (ended < 0 && errno != EINTR) return handler_end::succeeded;  // not ours to know: as before
    const clock::time_point now = clock::now();
    if (now >= deadline) return handler_end::still_running;
    std::this_thread::sleep_for(
        std::min(pause, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                            std::chrono::milliseconds(1)));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

// Reaps the handler when it ends, on a thread of its own that waits for that one process: the
// program never blocks on the browser, and no other child's status is taken, as a SIGCHLD handler
// or an ignored SIGCHLD would take it.
void reap_when_done(pid_t pid) {
  try {
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to wait with: the handler stays a zombie until the program ends.
  }
}

}  // namespace

hand_off open_link(const std::string& address, std::chrono::milliseconds failure_window) {
  if (!is_web_address(address)) return hand_off::refused;
  for (const std::string& handler : handlers()) {
    const std::optional<pid_t> pid = spawn_handler(handler, address);
    if (!pid) continue;
    const handler_end end = wait_for_end(*pid, failure_window);
    if (end == handler_end::failed) continue;
    if (end == handler_end::still_running) reap_when_done(*pid);
    return hand_off::started;
  }
  return hand_off::unavailable;
}

}  // namespace folvanta
