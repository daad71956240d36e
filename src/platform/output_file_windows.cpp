#include <windows.h>

#include <utility>

#include "platform/output_file.h"

namespace folvanta::platform {
namespace {

std::error_code last_error() {
  return {static_cast<int>(GetLastError()), std::system_category()};
}

HANDLE as_handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t open_file(const std::filesystem::path& path, DWORD disposition) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

}  // namespace

output_file output_file::create_new(const std::filesystem::path& path, std::error_code& error) {
  output_file file(open_file(path, CREATE_NEW));
  error = file.is_open() ? std::error_code() : last_error();
  return file;
}

output_file output_file::continue_at(const std::filesystem::path& path, std::uint64_t offset,
                                     std::error_code& error) {
  output_file file(open_file(path, OPEN_EXISTING));
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!file.is_open() || !SetFilePointerEx(as_handle(file.handle_), at, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(as_handle(file.handle_))) {
    error = last_error();
    return {};
  }
  error = {};
  return file;
}

bool output_file::is_open() const {
  return handle_ != no_handle;
}

std::error_code output_file::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(as_handle(handle_), bytes.data(), piece, &written, nullptr)) return last_error();
    bytes.remove_prefix(written);
  }
  return {};
}

std::error_code output_file::sync() {
  return FlushFileBuffers(as_handle(handle_)) ? std::error_code() : last_error();
}

std::error_code output_file::close() {
  if (handle_ == no_handle) return {};
  return CloseHandle(as_handle(std::exchange(handle_, no_handle))) ? std::error_code()
                                                                   : last_error();
}

void sync_folder(const std::filesystem::path&) {
  // NTFS journals renames itself; a folder cannot be flushed like a file.
}

}  // namespace folvanta::platform
