#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace folvanta::platform {

// Which file on which device: what stays the same for one file under any name, and differs between
// two files at the same time.
struct file_identity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const file_identity&) const = default;
};

// A file written front to back, as a download writes it. Nothing is buffered here: what write()
// accepted is in the file, and after sync() on the disk. Neither way of opening one follows a
// symbolic link (or on Windows a reparse point) at its name.
class output_file {
 public:
  // A new file at `path`; fails (error set) when something already has that name.
  static output_file create_new(const std::filesystem::path& path, std::error_code& error);
  // The existing file at `path`, to be written on at its end. Fails unless it is a regular file
  // with one name only, and on POSIX systems the user's own: a link to another file is never
  // written through.
  static output_file open_existing(const std::filesystem::path& path, std::error_code& error);

  output_file() = default;
  ~output_file();
  output_file(output_file&& other) noexcept;
  output_file& operator=(output_file&& other) noexcept;
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  bool is_open() const;
  std::uint64_t size() const { return written_; }  // where the next write lands
  file_identity identity() const { return identity_; }
  std::error_code write(std::string_view bytes);
  std::error_code sync();   // what was written reaches the disk
  std::error_code close();  // a write that failed late shows here

 private:
  using handle_type = std::intptr_t;
  explicit output_file(handle_type handle) : handle_(handle) {}
  static constexpr handle_type no_handle = -1;
  handle_type handle_ = no_handle;
  file_identity identity_;
  std::uint64_t written_ = 0;          // the file's size as written so far
  std::uint64_t writeback_start_ = 0;  // where the writeback not yet asked for begins
};

// The identity of what is at `path` itself, a link not followed; nothing when there is nothing.
std::optional<file_identity> identity_at(const std::filesystem::path& path);

// The whole of a small regular file of one name (on POSIX systems the user's own), not read
// through a link; nothing when it is not such a file, or is longer than `limit` bytes.
std::optional<std::string> read_own_file(const std::filesystem::path& path, std::size_t limit);

// Gives `from` the name `to` unless something has that name already (std::errc::file_exists then).
// Where the file system cannot refuse atomically (FAT, exFAT), it looks first and then renames.
std::error_code rename_without_replacing(const std::filesystem::path& from,
                                         const std::filesystem::path& to);

// Whether `folder` is a folder (a link to one is followed) of the user's own, on POSIX systems
// owned by the effective user, so that no other user can put a link where a file will be made.
bool is_own_folder(const std::filesystem::path& folder);

// Makes a rename inside `folder` durable, where the system allows it; failures are ignored.
void sync_folder(const std::filesystem::path& folder);

}  // namespace folvanta::platform
