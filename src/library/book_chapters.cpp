#include "library/book_chapters.h"

#include "ebook/ebook.h"

namespace folvanta {

std::vector<std::string> book_chapters(const std::filesystem::path& file,
                                       const std::filesystem::path& named_as) {
  const ebook::book_file_kind kind = ebook::book_file_kind_of(named_as);
  if (kind == ebook::book_file_kind::other) return {};
  try {
    return ebook::chapter_titles(file, kind);
  } catch (const ebook::epub_error&) {
    // A file the converter cannot read is still a saved book, with no chapters known.
    return {};
  }
}

}  // namespace folvanta
