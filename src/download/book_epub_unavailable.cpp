#include "download/book_epub.h"

namespace folvanta {

// The Windows build has no libzip to write the container with; the settings refuse the choice
// at the start, so a save never gets here asking for one.
std::optional<book_epub> epub_after_save(const save_result&, const epub_settings&,
                                         const book_detail*, const std::function<epub_cover()>&) {
  return std::nullopt;
}

epub_cover fetch_cover(site_model&, const book_detail&) {
  return {};
}

book_epub remake_epub(const std::filesystem::path&, const std::filesystem::path&,
                      const epub_remake&) {
  book_epub none;
  none.failure = "Windows 版不含 EPUB 转换";
  return none;
}

}  // namespace folvanta
