#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ebook/outline.h"

namespace folvanta::ebook {

struct book_metadata {
  std::string title;
  std::string author;       // left out when empty
  std::string description;  // left out when empty
  std::string language;     // zh-Hans or zh-Hant
  std::string identifier;   // urn:uuid:…
  std::string modified;     // 2024-05-01T12:00:00Z
};

// Writes an EPUB 3 book, with a nav document and an NCX for older readers, one XHTML page per
// section. Each page is made only when the ZIP writer asks for it, so memory holds one page at a
// time beside the text. The file appears under `path` only when it is whole.
void write_epub(const std::filesystem::path& path, const book_metadata& metadata,
                const std::vector<section>& sections);

}  // namespace folvanta::ebook
