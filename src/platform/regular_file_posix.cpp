#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/regular_file.h"

namespace folvanta::platform {
namespace {

class descriptor {
 public:
  explicit descriptor(int fd) : fd_(fd) {}
  ~descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

file_contents unreadable(std::string reason) {
  return {file_contents::outcome::unreadable, std::move(reason)};
}

// Why a file of this kind is not read; empty for a regular file.
std::string kind_problem(const struct stat& file) {
  if (S_ISREG(file.st_mode)) return {};
  if (S_ISDIR(file.st_mode)) return "it is a folder";
  return "it is not a regular file";
}

}  // namespace

file_contents read_regular_file(const std::string& path, std::size_t size_limit) {
  // Looked at before it is opened, since opening some devices already does something; looked at
  // again once open, since the name may have changed hands in between.
  struct stat named {};
  if (stat(path.c_str(), &named) != 0) {
    if (errno == ENOENT) return {};
    return unreadable(std::strerror(errno));
  }
  if (std::string problem = kind_problem(named); !problem.empty()) return unreadable(problem);

  const descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT) return {};
    return unreadable(std::strerror(errno));
  }
  struct stat opened {};
  if (fstat(file.get(), &opened) != 0) return unreadable(std::strerror(errno));
  if (std::string problem = kind_problem(opened); !problem.empty()) return unreadable(problem);
  if (static_cast<unsigned long long>(opened.st_size) > size_limit) {
    return unreadable(larger_than(size_limit));
  }

  // The file may grow while it is read: one byte past the limit is enough to know.
  std::string text(static_cast<std::size_t>(opened.st_size) + 1, '\0');
  std::size_t length = 0;
  for (;;) {
    if (length == text.size()) {
      if (text.size() > size_limit) break;
      text.resize(std::min(text.size() * 2, size_limit + 1));
    }
    const ssize_t got = read(file.get(), text.data() + length, text.size() - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return unreadable(std::strerror(errno));
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  if (length > size_limit) return unreadable(larger_than(size_limit));
  text.resize(length);
  return {file_contents::outcome::read, std::move(text)};
}

}  // namespace folvanta::platform
