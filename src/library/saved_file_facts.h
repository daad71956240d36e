#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "library/library_result.h"

namespace folvanta {

// What the library keeps of a saved file's contents.
struct saved_file_facts {
  std::int64_t bytes = 0;
  std::string sha256;                 // lower-case hex
  std::vector<std::string> chapters;  // none for a file that is no TXT, or has no headings
};

// The file's SHA-256, read in pieces so that memory does not grow with the file.
library_result<std::string> file_sha256(const std::filesystem::path& file);

// The file's size, hash and chapter titles. A file whose chapters cannot be read (not a TXT, a
// broken archive) has none; a file that cannot be read at all is an error. What kind of book it is
// comes from its name, or from `named_as` for a file still under another name (a .part).
library_result<saved_file_facts> read_saved_file_facts(const std::filesystem::path& file,
                                                       const std::filesystem::path& named_as = {});

}  // namespace folvanta
