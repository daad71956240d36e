#include "download/save_book.h"

#include "download/book_epub.h"
#include "download/download_folder.h"
#include "download/library_record.h"
#include "download/save_file.h"

namespace folvanta {

book_save save_book(const save_settings& settings, const download_page& page,
                    const download_entry& entry, const book_detail* book,
                    download_observer& observer) {
  book_save saved{.file = save_file(settings.reach,
                                    {.address = entry.address,
                                     .referer = page.address,
                                     .title = book ? book->title : std::string(),
                                     .folder = download_folder(settings.download_dir)},
                                    observer)};
  if (!saved.file.ok()) return saved;
  observer.saved(saved.file.saved());
  saved.epub = epub_after_save(saved.file, settings.epub, book);
  if (!settings.library_file.empty()) {
    const save_facts facts{settings.reach.origin, page,      entry, book,
                           saved.file.saved(),    saved.epub};
    saved.not_recorded = record_in_library(settings.library_file, facts).value_or("");
  }
  return saved;
}

}  // namespace folvanta
