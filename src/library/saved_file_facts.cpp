/*
 * Gathers what the library stores about a saved book file: its size, SHA-256 and chapter titles.
 * read_saved_file_facts asks for the size first, then hashes the contents, then looks for
 * chapters, and the first two stop it with an error value if they fail.
 */
#include "library/saved_file_facts.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "library/book_chapters.h"
#include "library/sha256.h"
#include "text/ascii.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

// The high four bits come first, so the byte 0xA7 becomes "a7" and a 32-byte digest becomes 64
// characters.
std::string hex_of(const sha256::digest& bytes) {
  std::string hex;
  for (const unsigned char byte : bytes) {
    hex.push_back(lower_hex_digits[byte >> 4]);
    hex.push_back(lower_hex_digits[byte & 0xF]);
  }
  return hex;
}

library_error unreadable(const std::filesystem::path& file, const std::string& why) {
  return library_error{"cannot read " + utf8_of(file) + ": " + why};
}

}  // namespace

library_result<std::string> file_sha256(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return unreadable(file, std::strerror(errno));
  sha256 hash;
  if (!hash.ok())
    return library_error{"the system's cryptography library could not start a SHA-256"};
  std::array<char, 64 * 1024> buffer;
  // The last read usually comes up short and fails, yet gcount() still holds its bytes: a 100 KiB
  // file arrives as 64 KiB, then 36 KiB. Testing the read alone would leave that tail out of the
  // hash.
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    hash.add(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return unreadable(file, std::strerror(errno));
  return hex_of(hash.finish());
}

library_result<saved_file_facts> read_saved_file_facts(const std::filesystem::path& file,
                                                       const std::filesystem::path& named_as) {
  saved_file_facts facts;
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error) return unreadable(file, error.message());
  facts.bytes = static_cast<std::int64_t>(size);
  library_result<std::string> hash = file_sha256(file);
  if (!hash) return hash.failure();
  facts.sha256 = std::move(*hash);
  facts.chapters = book_chapters(file, named_as.empty() ? file : named_as);
  return facts;
}

}  // namespace folvanta
