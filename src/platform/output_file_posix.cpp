#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/output_file.h"

namespace folvanta::platform {
namespace {

std::error_code last_error() {
  return {errno, std::generic_category()};
}

file_identity identity_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// A regular file with no other name: nothing else is written when it is.
bool is_lone_regular_file(const struct stat& status) {
  return S_ISREG(status.st_mode) && status.st_nlink == 1;
}

// One of ours: another user's file in a shared folder is theirs to write, not ours.
bool is_own_lone_regular_file(const struct stat& status) {
  return is_lone_regular_file(status) && status.st_uid == ::geteuid();
}

// The last way to rename without replacing, where the file system has neither an atomic rename
// that refuses nor hard links (FAT, exFAT): a file that takes the name in between is replaced.
std::error_code look_then_rename(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
  struct stat status {};
  if (::lstat(to.c_str(), &status) == 0) return std::make_error_code(std::errc::file_exists);
  return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : last_error();
}

// A second name that fails when taken, then the first one dropped.
std::error_code link_then_unlink(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return last_error();
    return look_then_rename(from, to);
  }
  return ::unlink(from.c_str()) == 0 ? std::error_code() : last_error();
}

}  // namespace

output_file output_file::create_new(const std::filesystem::path& path, std::error_code& error) {
  output_file file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  struct stat status {};
  if (!file.is_open() || ::fstat(static_cast<int>(file.handle_), &status) != 0) {
    error = last_error();
    return {};
  }
  file.identity_ = identity_of(status);
  error = {};
  return file;
}

output_file output_file::open_existing(const std::filesystem::path& path, std::error_code& error) {
  // Not blocking: a FIFO in its place would wait for a reader.
  output_file file(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!file.is_open() || ::fstat(static_cast<int>(file.handle_), &status) != 0) {
    error = last_error();
    return {};
  }
  if (!is_own_lone_regular_file(status)) {
    error = std::make_error_code(std::errc::operation_not_permitted);
    return {};
  }
  const off_t end = ::lseek(static_cast<int>(file.handle_), 0, SEEK_END);
  if (end < 0) {
    error = last_error();
    return {};
  }
  file.identity_ = identity_of(status);
  file.written_ = file.writeback_start_ = static_cast<std::uint64_t>(end);
  error = {};
  return file;
}

bool output_file::is_open() const {
  return handle_ >= 0;
}

std::error_code output_file::write(std::string_view bytes) {
  const auto fd = static_cast<int>(handle_);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    written_ += static_cast<std::uint64_t>(written);
  }
#ifdef __linux__
  // Starts writing back each 8 MiB as it is complete, so that sync() at the end waits for the
  // last few megabytes only, not for the whole file.
  constexpr std::uint64_t writeback_step = 8 * 1024 * 1024;
  if (written_ - writeback_start_ >= writeback_step) {
    ::sync_file_range(fd, static_cast<off_t>(writeback_start_),
                      static_cast<off_t>(written_ - writeback_start_), SYNC_FILE_RANGE_WRITE);
    writeback_start_ = written_;
  }
#endif
  return {};
}

std::error_code output_file::sync() {
  return ::fsync(static_cast<int>(handle_)) == 0 ? std::error_code() : last_error();
}

std::error_code output_file::close() {
  if (handle_ < 0) return {};
  const int fd = static_cast<int>(std::exchange(handle_, no_handle));
  // After close() fails the descriptor is gone all the same: never close it twice.
  return ::close(fd) == 0 || errno == EINTR ? std::error_code() : last_error();
}

std::optional<file_identity> identity_at(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return identity_of(status);
}

std::optional<std::string> read_own_file(const std::filesystem::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<std::string> content;
  if (::fstat(fd, &status) == 0 && is_own_lone_regular_file(status) &&
      static_cast<std::uint64_t>(status.st_size) <= limit) {
    content.emplace(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t got = 0;
    while (got < content->size()) {
      const ssize_t n = ::read(fd, content->data() + got, content->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    content->resize(got);
  }
  ::close(fd);
  return content;
}

std::error_code rename_without_replacing(const std::filesystem::path& from,
                                         const std::filesystem::path& to) {
#ifdef __linux__
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EINVAL: this file system cannot refuse within the rename itself.
  if (errno != EINVAL && errno != ENOSYS) return last_error();
#endif
  return link_then_unlink(from, to);
}

void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool is_own_folder(const std::filesystem::path& folder) {
  struct stat status {};
  return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::geteuid();
}

}  // namespace folvanta::platform
