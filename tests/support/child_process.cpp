#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace folvanta::testing {

child_process::child_process(const std::vector<std::string>& arguments, bool capture_output) {
  int input_pipe[2];
  int output_pipe[2] = {-1, -1};
  if (pipe2(input_pipe, O_CLOEXEC) != 0 || (capture_output && pipe2(output_pipe, O_CLOEXEC) != 0)) {
    throw std::runtime_error("cannot make pipes");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input_pipe[0], STDIN_FILENO);
  if (capture_output) {
    posix_spawn_file_actions_adddup2(&actions, output_pipe[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // The program starts as from a shell, whatever this test process ignores (SIGPIPE, say).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all_signals;
  sigfillset(&all_signals);
  posix_spawnattr_setsigdefault(&attributes, &all_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int error = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(input_pipe[0]);
  if (capture_output) close(output_pipe[1]);
  input_ = input_pipe[1];
  output_ = output_pipe[0];
  if (error != 0) throw std::runtime_error("cannot start " + arguments.front());
}

child_process::~child_process() {
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
  if (running()) terminate();
  wait();
}

void child_process::type(const std::string& text) {
  send(text);
  close(input_);
  input_ = -1;
}

void child_process::send(const std::string& text) {
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t count = write(input_, text.data() + written, text.size() - written);
    if (count <= 0) break;
    written += static_cast<std::size_t>(count);
  }
}

std::string child_process::read_all_output() {
  std::string output;
  for (std::string piece; !(piece = read_some_output()).empty();) output += piece;
  return output;
}

std::string child_process::read_some_output() {
  char buffer[65536];
  ssize_t count;
  while ((count = read(output_, buffer, sizeof buffer)) < 0 && errno == EINTR) {
  }
  return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
}

int child_process::wait() {
  if (pid_ >= 0) {
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    reaped(status, usage);
  }
  return exit_status_;
}

bool child_process::running() {
  int status = 0;
  rusage usage{};
  if (pid_ >= 0 && wait4(pid_, &status, WNOHANG, &usage) == pid_) reaped(status, usage);
  return pid_ >= 0;
}

void child_process::reaped(int status, const rusage& usage) {
  pid_ = -1;
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ending_signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  peak_memory_kib_ = usage.ru_maxrss;
}

void child_process::stop_reading() {
  if (output_ >= 0) close(output_);
  output_ = -1;
}

void child_process::terminate() {
  if (pid_ >= 0) kill(pid_, SIGTERM);
}

}  // namespace folvanta::testing
