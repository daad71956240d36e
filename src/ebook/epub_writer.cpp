/*
 * Builds one EPUB as a ZIP archive, entry by entry, in a file the caller has opened. The package
 * documents go in first, then the cover, then the section pages in reading order as the
 * page_compressor delivers them. The character count of each page is collected on the way and
 * returned.
 */
#include "ebook/epub_writer.h"

#include "ebook/package_documents.h"
#include "ebook/page_compressor.h"
#include "ebook/zip_writer.h"

namespace folvanta::ebook {
namespace {

void add_document(zip_writer& book, std::string_view name, std::string_view text) {
  const compressed_page deflated = deflate_document(text);
  book.add_deflated(name, deflated.deflated, deflated.crc, deflated.size);
}

}  // namespace

std::vector<std::size_t> write_epub(platform::output_file& file, const book_metadata& metadata,
                                    const std::vector<section>& sections, std::string_view cover,
                                    const writing_control& control) {
  zip_writer book(file);
  // Reading systems find the type in the first bytes: mimetype first, stored, no extra field.
  book.add_stored("mimetype", mimetype_text);
  add_document(book, "META-INF/container.xml", container_document());
  add_document(book, "OEBPS/content.opf", package_document(metadata, sections));
  add_document(book, "OEBPS/nav.xhtml", navigation_document(metadata, sections));
  add_document(book, "OEBPS/toc.ncx", ncx_document(metadata, sections));
  add_document(book, "OEBPS/style.css", style_sheet());
  // The media type decides whether there is a cover, so it must be set whenever `cover` holds
  // bytes.
  if (!metadata.cover_type.empty()) {
    book.add_stored("OEBPS/" + cover_image_name(metadata.cover_type), cover);  // already packed
    add_document(book, "OEBPS/cover.xhtml", cover_page(metadata));
  }
  page_compressor pages(sections, metadata.language, control.stop_requested);
  std::vector<std::size_t> characters;
  characters.reserve(sections.size());
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // A reference into the compressor, so the page must be fully used before release(i) below.
    const compressed_page& page = pages.wait(i);
    characters.push_back(page.characters);
    // With first_page 40, section 0 is named by page_file_name(40).
    book.add_deflated("OEBPS/" + page_file_name(i + metadata.first_page), page.deflated, page.crc,
                      page.size);
    pages.release(i);
    if (control.page_written) control.page_written(i + 1);
  }
  // Asked once more after the last page: a stop heard here leaves before finish() completes the
  // archive.
  if (control.stop_requested && control.stop_requested()) throw conversion_stopped();
  book.finish();
  return characters;
}

}  // namespace folvanta::ebook
