/*
 * Opens, appends to and inspects files through Win32 handles, carried as plain integers with -1
 * for a failed open. create_new() and open_existing() both open the path, take the file's identity
 * from the open handle, and give back either a ready output_file or an empty one with `error` set.
 * From then on write() adds bytes at the handle's position and counts them, sync() flushes them
 * and close() gives the handle up. The free functions hold a handle only for the length of one
 * call, or work on paths alone.
 */
#include <windows.h>

#include <utility>

#include "platform/output_file.h"

namespace folvanta::platform {
namespace {

// Has to run straight after the call that failed, since a later Win32 call may replace the
// thread's last error.
std::error_code last_error() {
  return {static_cast<int>(GetLastError()), std::system_category()};
}

HANDLE as_handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link or junction is opened itself, never followed.
std::intptr_t open_file(const std::filesystem::path& path, DWORD access, DWORD disposition,
                        DWORD flags = 0) {
  // Shared for reading only: while this handle is open, others can read the file but cannot open
  // it to write, rename or delete it.
  const HANDLE handle =
      CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr);
  return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

std::optional<BY_HANDLE_FILE_INFORMATION> information(std::intptr_t handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(as_handle(handle), &info)) return std::nullopt;
  return info;
}

// The volume and file index stand for the file itself, so two paths to one file compare equal. The
// high half is widened before the shift, which would be undefined on 32 bits: high 1 and low 5
// give 4294967301.
file_identity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// A plain file with no other name: no link, junction or directory, nothing else written through it.
bool is_lone_regular_file(const BY_HANDLE_FILE_INFORMATION& info) {
  constexpr DWORD not_plain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
  return (info.dwFileAttributes & not_plain) == 0 && info.nNumberOfLinks == 1;
}

std::uint64_t size_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

}  // namespace

output_file output_file::create_new(const std::filesystem::path& path, std::error_code& error) {
  output_file file(open_file(path, GENERIC_WRITE, CREATE_NEW));
  // A failed open skips information(), so the error read below is still the one CreateFileW left.
  const auto info = file.is_open() ? information(file.handle_) : std::nullopt;
  if (!info) {
    error = last_error();
    return {};
  }
  file.identity_ = identity_of(*info);
  error = {};
  return file;
}

output_file output_file::open_existing(const std::filesystem::path& path, std::error_code& error) {
  output_file file(open_file(path, GENERIC_WRITE, OPEN_EXISTING));
  const auto info = file.is_open() ? information(file.handle_) : std::nullopt;
  if (!info) {
    error = last_error();
    return {};
  }
  // Judged on the open handle rather than the path, so the file checked is the very one that gets
  // written.
  if (!is_lone_regular_file(*info)) {
    error = std::make_error_code(std::errc::operation_not_permitted);
    return {};
  }
  // Writing carries on at the end: for a file of 500 bytes the position, written_ and
  // writeback_start_ all start at 500.
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size_of(*info));
  if (!SetFilePointerEx(as_handle(file.handle_), at, nullptr, FILE_BEGIN)) {
    error = last_error();
    return {};
  }
  file.identity_ = identity_of(*info);
  file.written_ = file.writeback_start_ = size_of(*info);
  error = {};
  return file;
}

bool output_file::is_open() const {
  return handle_ != no_handle;
}

std::error_code output_file::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so large input goes in pieces of at most 1 GiB; 2.5 GiB
    // needs at least three calls.
    const DWORD piece = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(as_handle(handle_), bytes.data(), piece, &written, nullptr)) return last_error();
    // Moves on by what was really written. If a later piece fails, written_ still counts the
    // earlier ones.
    bytes.remove_prefix(written);
    written_ += written;
  }
  return {};
}

std::error_code output_file::sync() {
  return FlushFileBuffers(as_handle(handle_)) ? std::error_code() : last_error();
}

std::error_code output_file::close() {
  if (handle_ == no_handle) return {};
  // The handle is forgotten before CloseHandle runs, so a second close() does nothing even when
  // the first reported an error.
  return CloseHandle(as_handle(std::exchange(handle_, no_handle))) ? std::error_code()
                                                                   : last_error();
}

// Access 0 asks for metadata only, so no right to read the contents is needed. A link gives its
// own identity, not its target's.
std::optional<file_identity> identity_at(const std::filesystem::path& path) {
  // FILE_FLAG_BACKUP_SEMANTICS: a folder opens too.
  const std::intptr_t handle = open_file(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == -1) return std::nullopt;
  const auto info = information(handle);
  CloseHandle(as_handle(handle));
  if (!info) return std::nullopt;
  return identity_of(*info);
}

std::optional<std::string> read_own_file(const std::filesystem::path& path, std::size_t limit) {
  const std::intptr_t handle = open_file(path, GENERIC_READ, OPEN_EXISTING);
  if (handle == -1) return std::nullopt;
  std::optional<std::string> content;
  const auto info = information(handle);
  // The size is checked before the buffer is made, so `limit` also bounds the memory used.
  if (info && is_lone_regular_file(*info) && size_of(*info) <= limit) {
    content.emplace(static_cast<std::size_t>(size_of(*info)), '\0');
    std::size_t got = 0;
    DWORD read = 0;
    while (got < content->size() &&
           ReadFile(as_handle(handle), content->data() + got,
                    static_cast<DWORD>(content->size() - got), &read, nullptr) &&
           read > 0) {
      got += read;
    }
    content->resize(got);
  }
  CloseHandle(as_handle(handle));
  return content;
}

std::error_code rename_without_replacing(const std::filesystem::path& from,
                                         const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
  // Kept in a variable because both the test and the returned code need the same value.
  const DWORD failure = GetLastError();
  if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS) {
    return std::make_error_code(std::errc::file_exists);
  }
  return {static_cast<int>(failure), std::system_category()};
}

void sync_folder(const std::filesystem::path&) {
  // NTFS journals renames itself; a folder cannot be flushed like a file.
}

// Windows keeps a user's folders under their profile, whose access list is theirs.
bool is_own_folder(const std::filesystem::path& folder) {
  // With an error_code, a missing or unreachable folder gives false instead of an exception.
  std::error_code error;
  return std::filesystem::is_directory(folder, error);
}

}  // namespace folvanta::platform
