#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/output_file.h"

namespace folvanta::platform {
namespace {

std::error_code last_error() {
  return {errno, std::generic_category()};
}

}  // namespace

output_file output_file::create_new(const std::filesystem::path& path, std::error_code& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  error = fd < 0 ? last_error() : std::error_code();
  return output_file(fd);
}

output_file output_file::continue_at(const std::filesystem::path& path, std::uint64_t offset,
                                     std::error_code& error) {
  output_file file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  const auto fd = static_cast<int>(file.handle_);
  const auto at = static_cast<off_t>(offset);
  if (fd < 0 || ::ftruncate(fd, at) != 0 || ::lseek(fd, at, SEEK_SET) != at) {
    error = last_error();
    return {};
  }
  file.written_ = file.writeback_start_ = offset;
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

void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace folvanta::platform
