#include "library/book_chapters.h"

namespace folvanta {

// The Windows build has no EPUB converter, and so no chapter finder: its books are recorded
// with their bytes and hash, and no chapters.
std::vector<std::string> book_chapters(const std::filesystem::path&, const std::filesystem::path&) {
  return {};
}

}  // namespace folvanta
