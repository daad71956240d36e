#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace folvanta::platform {

// A file written front to back, as a download writes it. Nothing is buffered here: what write()
// accepted is in the file, and after sync() on the disk.
class output_file {
 public:
  // A new file at `path`; fails (error set) when something already has that name.
  static output_file create_new(const std::filesystem::path& path, std::error_code& error);
  // The existing file at `path`, cut to its first `offset` bytes, to be written on from there.
  static output_file continue_at(const std::filesystem::path& path, std::uint64_t offset,
                                 std::error_code& error);

  output_file() = default;
  ~output_file();
  output_file(output_file&& other) noexcept;
  output_file& operator=(output_file&& other) noexcept;
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  bool is_open() const;
  std::error_code write(std::string_view bytes);
  std::error_code sync();   // what was written reaches the disk
  std::error_code close();  // a write that failed late shows here

 private:
  using handle_type = std::intptr_t;
  explicit output_file(handle_type handle) : handle_(handle) {}
  static constexpr handle_type no_handle = -1;
  handle_type handle_ = no_handle;
  std::uint64_t written_ = 0;          // bytes written through this object
  std::uint64_t writeback_start_ = 0;  // where the writeback not yet asked for begins
};

// Makes a rename inside `folder` durable, where the system allows it; failures are ignored.
void sync_folder(const std::filesystem::path& folder);

}  // namespace folvanta::platform
