#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ebook/outline.h"
#include "platform/output_file.h"

namespace folvanta::ebook {

struct book_metadata {
  std::string title;
  std::string author;       // left out when empty
  std::string description;  // left out when empty
  std::string language;     // zh-Hans or zh-Hant
  std::string identifier;   // urn:uuid:…
  std::string modified;     // 2024-05-01T12:00:00Z
  std::string series;       // the whole book's title, for a part of it; else empty
  std::size_t series_index = 0;
  std::string cover_type;      // "image/jpeg", "image/png" or "image/gif" when there is a cover
  std::size_t first_page = 0;  // added to each page's number in its file name
};

// What a writer is told from outside: whether to stop, and how far it has come.
struct writing_control {
  std::function<bool()> stop_requested;  // asked before each page; may be called from any thread
  std::function<void(std::size_t pages_done)> page_written;
};

// Writes an EPUB 3 book into `file`, with a nav document and an NCX for older readers, one
// XHTML page per section, and the cover when `cover` holds one. Workers make and deflate the
// pages a few ahead of the writer, so memory holds only those pages beside the text. Gives the
// characters of the book's text it wrote on each page, blanks not counted. Throws
// conversion_stopped when stopped, std::runtime_error when the file cannot be written.
std::vector<std::size_t> write_epub(platform::output_file& file, const book_metadata& metadata,
                                    const std::vector<section>& sections, std::string_view cover,
                                    const writing_control& control);

}  // namespace folvanta::ebook
