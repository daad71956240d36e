#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ebook/epub_writer.h"
#include "ebook/outline.h"

namespace folvanta::ebook {

// The fixed files and the book's documents, as they stand in the ZIP container.
inline constexpr std::string_view mimetype_text = "application/epub+zip";
std::string container_document();
std::string style_sheet();

// Where the cover image of this media type lies, relative to the package document, and the page
// that shows it.
std::string cover_image_name(std::string_view media_type);
std::string cover_page(const book_metadata& metadata);

// The name of section `index`'s page, relative to the package document: "text/c00001.xhtml".
std::string page_file_name(std::size_t index);

std::string package_document(const book_metadata& metadata, const std::vector<section>& sections);
std::string navigation_document(const book_metadata& metadata,
                                const std::vector<section>& sections);
std::string ncx_document(const book_metadata& metadata, const std::vector<section>& sections);

}  // namespace folvanta::ebook
