#include "library/saved_file_facts.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include <openssl/evp.h>

#include "ebook/ebook.h"
#include "text/ascii.h"

namespace folvanta {
namespace {

struct digest_deleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string hex_of(const unsigned char* bytes, unsigned length) {
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex.push_back(lower_hex_digits[bytes[i] >> 4]);
    hex.push_back(lower_hex_digits[bytes[i] & 0xF]);
  }
  return hex;
}

}  // namespace

library_result<std::string> file_sha256(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return library_error{"cannot read " + file.string() + ": " + std::strerror(errno)};
  const std::unique_ptr<EVP_MD_CTX, digest_deleter> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return library_error{"OpenSSL could not start a SHA-256"};
  }
  std::array<char, 64 * 1024> buffer;
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return library_error{"cannot read " + file.string() + ": " + std::strerror(errno)};
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned length = 0;
  EVP_DigestFinal_ex(context.get(), digest.data(), &length);
  return hex_of(digest.data(), length);
}

library_result<saved_file_facts> read_saved_file_facts(const std::filesystem::path& file,
                                                       const std::filesystem::path& named_as) {
  saved_file_facts facts;
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error) return library_error{"cannot read " + file.string() + ": " + error.message()};
  facts.bytes = static_cast<std::int64_t>(size);
  library_result<std::string> hash = file_sha256(file);
  if (!hash) return hash.failure();
  facts.sha256 = std::move(*hash);
  const ebook::book_file_kind kind = ebook::book_file_kind_of(named_as.empty() ? file : named_as);
  if (kind != ebook::book_file_kind::other) {
    try {
      facts.chapters = ebook::chapter_titles(file, kind);
    } catch (const ebook::epub_error&) {
      // A file the converter cannot read is still a saved book, with no chapters known.
    }
  }
  return facts;
}

}  // namespace folvanta
