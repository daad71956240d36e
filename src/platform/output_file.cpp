// What owning a file is on every system; the system-specific halves are output_file_*.cpp.
#include "platform/output_file.h"

#include <utility>

namespace folvanta::platform {

output_file::~output_file() {
  close();
}

output_file::output_file(output_file&& other) noexcept
    : handle_(std::exchange(other.handle_, no_handle)),
      identity_(other.identity_),
      written_(other.written_),
      writeback_start_(other.writeback_start_) {}

output_file& output_file::operator=(output_file&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, no_handle);
    identity_ = other.identity_;
    written_ = other.written_;
    writeback_start_ = other.writeback_start_;
  }
  return *this;
}

}  // namespace folvanta::platform
