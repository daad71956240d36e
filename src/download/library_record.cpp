/*
 * Gathers what a save knows into one saved_book and hands it to the library store, which is opened
 * anew for each call. Failing to open and failing to record both come back as the store's own
 * message, so the caller can report them without undoing the save.
 */
#include "download/library_record.h"

#include "library/library_store.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

std::string joined(const std::vector<std::string>& pieces) {
  std::string text;
  for (const std::string& piece : pieces) {
    if (!text.empty()) text += ' ';
    text += piece;
  }
  return text;
}

saved_book book_of(const save_facts& facts) {
  saved_book saved;
  saved.origin = facts.origin;
  // The page's own address serves only when no requested address is known.
  saved.downloads =
      facts.page.requested_address.empty() ? facts.page.address : facts.page.requested_address;
  saved.entry_label = joined(facts.entry.label);
  saved.file_link = facts.entry.address;
  if (facts.book != nullptr) {
    title_and_author heading = split_author(facts.book->title);
    saved.book_link = facts.book->address;
    saved.title = std::move(heading.title);
    saved.author = std::move(heading.author);
    saved.size_text = facts.book->size;
  }
  // Reached without a book page, or when its title leaves nothing after the split: a file 书名.txt
  // is then recorded as 书名.
  if (saved.title.empty()) saved.title = utf8_of(facts.file.path.stem());
  saved.path = utf8_of(facts.file.path);
  saved.etag = facts.file.etag;
  saved.last_modified = facts.file.last_modified;
  // An EPUB that was tried but not made leaves the field unset.
  if (facts.epub && facts.epub->made()) saved.epub = utf8_of(facts.epub->path);
  return saved;
}

}  // namespace

std::optional<std::string> record_in_library(const std::string& library_file,
                                             const save_facts& facts) {
  library_result<library_store> library = library_store::open(path_from_utf8(library_file));
  if (!library) return library.failure().message;
  const library_result<std::int64_t> recorded = library->record_save(book_of(facts));
  if (!recorded) return recorded.failure().message;
  return std::nullopt;
}

}  // namespace folvanta
