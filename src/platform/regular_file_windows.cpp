/*
 * Reads a whole disk file into memory under a size limit, or says in words why not. The path is
 * checked by its attributes first, then the open handle by type and size, and only then are bytes
 * read. A file that is not there, at either the attribute check or the open, gives the default
 * result, `missing`; other failures go through unreadable().
 */
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/regular_file.h"
#include "platform/windows_console.h"

namespace folvanta::platform {
namespace {

file_contents unreadable(std::string reason) {
  return {file_contents::outcome::unreadable, std::move(reason)};
}

// A missing parent folder counts as a missing file too.
bool is_missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string error_text(DWORD error) {
  if (error == ERROR_ACCESS_DENIED) return "Permission denied";
  if (error == ERROR_SHARING_VIOLATION) return "another program holds it open";
  return "Windows error " + std::to_string(error);
}

}  // namespace

file_contents read_regular_file(const std::string& path, std::size_t size_limit) {
  const std::wstring wide = utf8_to_utf16(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (is_missing(error)) return {};
    return unreadable(error_text(error));
  }
  // Caught here because CreateFileW, opened without backup semantics, would refuse a folder with a
  // misleading "Permission denied".
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return unreadable("it is a folder");

  // Full sharing lets a file be read while another program has it open for writing, provided that
  // program shares reading.
  const unique_handle file(CreateFileW(wide.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (is_missing(error)) return {};
    return unreadable(error_text(error));
  }
  // A device (NUL, CON, COM1) or a pipe is no file to read settings from.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return unreadable("it is not a regular file");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return unreadable(error_text(GetLastError()));
  if (static_cast<unsigned long long>(size.QuadPart) > size_limit) {
    return unreadable(larger_than(size_limit));
  }

  // The file may grow while it is read: one byte past the limit is enough to know.
  std::string text(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
  std::size_t length = 0;
  for (;;) {
    // Doubles up to one byte past the limit: a file of 10 bytes with a limit of 100 starts at 11,
    // then 22, 44, 88 and 101 if it keeps growing.
    if (length == text.size()) {
      if (text.size() > size_limit) break;
      text.resize(std::min(text.size() * 2, size_limit + 1));
    }
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(text.size() - length, 1 << 20));
    DWORD got = 0;
    if (!ReadFile(file.get(), text.data() + length, wanted, &got, nullptr)) {
      return unreadable(error_text(GetLastError()));
    }
    // A successful read of 0 bytes is the end of the file.
    if (got == 0) break;
    length += got;
  }
  if (length > size_limit) return unreadable(larger_than(size_limit));
  text.resize(length);
  return {file_contents::outcome::read, std::move(text)};
}

}  // namespace folvanta::platform
