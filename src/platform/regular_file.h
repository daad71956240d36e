#pragma once

#include <cstddef>
#include <string>

namespace folvanta::platform {

struct file_contents {
  enum class outcome { read, missing, unreadable };
  outcome result = outcome::missing;
  std::string text;  // the contents when read; why not when unreadable
};

// Reads the file at `path` (UTF-8) whole, when it is a regular file (a symbolic link to one is
// followed) of at most `size_limit` bytes. A FIFO, a device or a folder is refused without waiting
// on it and a larger file without reading past the limit, so a settings file can neither hang nor
// exhaust the start.
file_contents read_regular_file(const std::string& path, std::size_t size_limit);

// Why a file is refused by read_regular_file for its size.
std::string larger_than(std::size_t size_limit);

}  // namespace folvanta::platform
