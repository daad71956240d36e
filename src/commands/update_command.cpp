// `folvanta update`: saves the site's current file of saved books. The new version comes as a
// .part beside the old one and takes its place only when nothing the reader has would be lost.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commands/commands.h"
#include "commands/file_changes.h"
#include "commands/library_access.h"
#include "commands/output.h"
#include "commands/save_view.h"
#include "download/book_epub.h"
#include "download/file_name.h"
#include "download/save_file.h"
#include "library/saved_file_facts.h"
#include "platform/output_file.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

// What became of one book.
struct book_update {
  std::string state;  // "updated", "unchanged", "refused", "kept_beside" or "failed"
  std::vector<std::string> added;
  std::vector<std::string> removed;
  std::string path;  // where the new version is; empty when none was kept
  std::string note;  // what the book's line says after its title
  exit_status status = exit_status::success;
};

// The titles of `from` that `other` lacks, in order, each as often as it is missing.
std::vector<std::string> missing_from(const std::vector<std::string>& from,
                                      const std::vector<std::string>& other) {
  // The copy is used up as titles are matched.
  std::vector<std::string> left = other;
  std::vector<std::string> missing;
  for (const std::string& title : from) {
    const auto found = std::find(left.begin(), left.end(), title);
    if (found == left.end()) {
      missing.push_back(title);
    } else {
      // One match is erased, not all, so repeated titles are counted: {A, A, B} against {A, B}
      // leaves the second A missing.
      left.erase(found);
    }
  }
  return missing;
}

// The first free name for the earlier version of `file`: "书名 (earlier).txt", then numbered.
std::filesystem::path earlier_name(const std::filesystem::path& file) {
  const std::string stem = utf8_of(file.stem()) + " (earlier)";
  const std::string name = stem + utf8_of(file.extension());
  // The count starts at 0 so that the name without a number is tried first.
  for (unsigned n = 0;; ++n) {
    const std::filesystem::path candidate =
        file.parent_path() / path_from_utf8(numbered_file_name(name, n));
    // The name is only looked up here, not reserved. The caller then renames without replacing, so
    // a file that appears in between makes that rename fail instead of being overwritten.
    if (!platform::identity_at(candidate)) return candidate;
  }
}

// Names only the first and last added title, so the line stays short for a long list: chapters 10,
// 11 and 12 give "3 new chapters: 10 … 12", and a single one gives just its own title.
std::string new_chapters_note(const book_update& update) {
  if (update.added.empty()) return "0 new chapters";
  std::string note = std::to_string(update.added.size()) + " new chapters: " + update.added.front();
  if (update.added.size() > 1) note += " … " + update.added.back();
  return note;
}

// Updates one book. run() decides what happens and the other methods do the steps, all writing
// into update_, which is the result. The object holds references to the context, the library and
// the record, so these must outlive it; it is meant for one run() only, since update_ is not
// reset.
class book_updater {
 public:
  book_updater(command_context& context, library_store& library, const book_record& book)
      : context_(context), library_(library), book_(book), old_file_(path_from_utf8(book.path)) {}

  book_update run();

 private:
  bool reader_edited() const;
  std::optional<saved_file> fetch_new_version();
  void put_in_old_place(const saved_file& part, bool keep_earlier);
  void keep_beside(const saved_file& part);
  void finish(const saved_file& fetched, const std::filesystem::path& now_at);
  void remake_book_epub(const std::filesystem::path& book_file);
  // Returns the filled-in result so that run() can return it directly; the helpers call this for
  // its effect alone. The path stays empty at each of these calls, because it is set only once a
  // file has been kept.
  book_update failed(std::string why, exit_status status) {
    update_.state = "failed";
    update_.note = std::move(why);
    update_.status = status;
    return update_;
  }

  command_context& context_;
  library_store& library_;
  const book_record& book_;
  // The path the library recorded. The download and the names for new or earlier versions are all
  // placed in its folder.
  std::filesystem::path old_file_;
  book_update update_;
};

// A file whose hash cannot be taken counts as edited too, so that run() replaces only a file
// proven to be the one the library saved.
bool book_updater::reader_edited() const {
  const library_result<std::string> hash = file_sha256(old_file_);
  return !hash || *hash != book_.sha256;
}

// Downloads into the old file's folder, which keeps the later renames within one folder. The file
// stays a .part, because its content must be compared before it may take a name. On failure
// update_ is already filled in, and the empty result tells run() to return it.
std::optional<saved_file> book_updater::fetch_new_version() {
  command_save_view view(context_, false);
  const save_result result = save_file(context_.reach,
                                       {.address = book_.file_link,
                                        .referer = book_.downloads,
                                        .title = book_.title,
                                        .folder = old_file_.parent_path(),
                                        .leave_part = true},
                                       view);
  if (result.ok()) return result.saved();
  failed(result_line(result), status_of(result.failure()));
  return std::nullopt;
}

// The checks go from the cheapest outcome to the riskiest: no download, unreadable download, same
// content, shorter content, and only then a change to the folder. Whether the old file was edited
// is settled first but used last, to choose between the two ways of placing the new version.
book_update book_updater::run() {
  const bool edited = reader_edited();
  const std::optional<saved_file> part = fetch_new_version();
  if (!part) return update_;
  const library_result<saved_file_facts> facts = read_saved_file_facts(part->path, old_file_);
  if (!facts) return failed(facts.failure().message, exit_status::failure);
  // Deleting the .part is a tidy-up; its failure does not change the outcome for the book.
  std::error_code ignored;
  // The comparison is with the recorded hash, not with the file now on disk. A file the reader
  // edited is therefore still "unchanged" when the site serves the same bytes as before, and no
  // second copy is made.
  if (facts->sha256 == book_.sha256) {
    std::filesystem::remove(part->path, ignored);
    update_.state = "unchanged";
    update_.note = "nothing new";
    return update_;
  }
  // The same function with its arguments swapped gives both directions. Saved {1, 2, 3} and new
  // {1, 2, 4} give added {4} and removed {3}; a retitled chapter shows up in both lists.
  update_.added = missing_from(facts->chapters, book_.chapters);
  update_.removed = missing_from(book_.chapters, facts->chapters);
  // Either measure is enough. With 120 chapters and 900000 bytes saved, a new version of 121
  // chapters and 850000 bytes is shorter, because text was lost even though a chapter was added.
  // Equal counts are not shorter.
  const bool shorter = facts->chapters.size() < book_.chapters.size() || facts->bytes < book_.bytes;
  // This comes before the test for edits, so a shorter version is refused for an edited file as
  // well. The .part is left on disk and its path reported, so that the reader can look at it.
  if (shorter && !context_.request.force) {
    update_.state = "refused";
    // Set before the note, which quotes it.
    update_.path = utf8_of(part->path);
    update_.note = "refused: the new version has " + std::to_string(facts->chapters.size()) +
                   " chapters and " + size_text(facts->bytes) +
                   " (saved: " + std::to_string(book_.chapters.size()) + ", " +
                   size_text(book_.bytes) + "); kept as " + printable(update_.path) +
                   " (--force takes it)";
    // A refusal counts as a failure in the exit status, so a script notices that the book was not
    // updated.
    update_.status = exit_status::failure;
    return update_;
  }
  // An edited file is left alone even with --force. Nothing is replaced in that case, so no
  // earlier version has to be set aside and `shorter` no longer matters.
  if (edited) {
    keep_beside(*part);
  } else {
    put_in_old_place(*part, shorter);
  }
  return update_;
}

// The file at the path is no longer the one the library saved: it is never replaced.
void book_updater::keep_beside(const saved_file& part) {
  std::filesystem::path saved;
  // Starts at 1, because the name without a number is that of the reader's own file.
  for (unsigned n = 1;; ++n) {
    saved = old_file_.parent_path() /
            path_from_utf8(numbered_file_name(utf8_of(old_file_.filename()), n));
    // An empty error code means the rename worked. Any error, not just a name already taken, moves
    // on to the next number.
    if (!platform::rename_without_replacing(part.path, saved)) break;
    // Ends the loop when no rename can succeed, as in a folder that cannot be written: the numbers
    // 1 to 10001 are tried before it gives up.
    if (n > 10000) {
      failed("cannot name the new version beside " + printable(book_.path), exit_status::failure);
      return;
    }
  }
  update_.state = "kept_beside";
  // Must follow the rename, since finish() reads the book at this path and records it. From here
  // the record names the numbered file, not the one the reader changed.
  finish(part, saved);
  update_.note = new_chapters_note(update_) + "; the saved file was changed since, so the new " +
                 "version is beside it: " + printable(utf8_of(saved));
}

// The one place a save replaces a file: one the library recorded, with that hash.
void book_updater::put_in_old_place(const saved_file& part, bool keep_earlier) {
  std::error_code error;
  std::string earlier;
  // True only for a shorter version taken with --force; a version that is not shorter replaces the
  // old file without a copy.
  if (keep_earlier) {
    const std::filesystem::path kept = earlier_name(old_file_);
    // The old file is moved aside before the new one comes in. If that fails, the error skips the
    // next rename and the old file stays where it was.
    error = platform::rename_without_replacing(old_file_, kept);
    earlier = utf8_of(kept);
  }
  // Unlike the rename above, this one replaces a file at the target. run() gets here only when
  // that file still had the recorded hash.
  if (!error) std::filesystem::rename(part.path, old_file_, error);
  if (error) {
    failed("cannot put the new version in place: " + error.message(), exit_status::failure);
    return;
  }
  // The folder is synced before finish() tells the library about the new file.
  platform::sync_folder(old_file_.parent_path());
  update_.state = "updated";
  finish(part, old_file_);
  update_.note = new_chapters_note(update_);
  if (keep_earlier) update_.note += "; the earlier version is kept as " + printable(earlier);
}

// The EPUB made again as its save made it: the book page's title, description and cover, the
// run's script setting. A page or cover that does not come leaves the EPUB without them.
void book_updater::remake_book_epub(const std::filesystem::path& book_file) {
  // The record's title and author serve as a fallback: remake_epub uses them only when `how.book`
  // is not set.
  epub_remake how{.title = book_.title,
                  .author = book_.author,
                  .chinese = context_.epub_chinese,
                  .rar_and_7z = context_.epub_rar_7z};
  // Declared outside the block below because `how.book` points into it; it must live until
  // remake_epub has returned.
  std::optional<book_detail> page;
  std::string no_cover;
  // A book recorded without a page link is converted with no page request and no word about a
  // cover.
  if (!book_.book_link.empty()) {
    fetched<book_detail> fetched_page = context_.site.book(book_.book_link);
    if (fetched_page) {
      page = std::move(*fetched_page);
      how.book = &*page;
      epub_cover cover = fetch_cover(context_.site, *page);
      how.cover = std::move(cover.image);
      // Stays empty when the page names no cover at all, so that only a cover that was expected
      // and did not come is mentioned.
      no_cover = std::move(cover.problem);
    } else {
      // Without the page there is no cover either, so the page's failure is given as the reason.
      no_cover = describe(fetched_page.failure(), book_.book_link);
    }
  }
  // Written to the recorded EPUB path even when the book itself was kept under a numbered name, so
  // the book goes on having one EPUB.
  const book_epub made = remake_epub(book_file, path_from_utf8(book_.epub), how);
  if (!made.made()) {
    report(context_,
           "the EPUB of " + printable(book_.title) + " was not made again: " + made.failure,
           exit_status::failure);
  } else if (!no_cover.empty()) {
    context_.err << "folvanta: EPUB 无封面: " << printable(no_cover) << '\n';
  }
}

// The EPUB made again when the book had one, and the record brought up to date.
void book_updater::finish(const saved_file& fetched, const std::filesystem::path& now_at) {
  update_.path = utf8_of(now_at);
  const std::string& epub = book_.epub;
  if (!epub.empty()) remake_book_epub(now_at);
  // What identifies the book is carried over from the old record, while the path and the two
  // validators come from this download, so that the next check compares the site with the version
  // now on disk.
  saved_book record{.origin = book_.origin,
                    .book_link = book_.book_link,
                    .downloads = book_.downloads,
                    .entry_label = book_.entry_label,
                    .file_link = book_.file_link,
                    .title = book_.title,
                    .author = book_.author,
                    .size_text = book_.size_text,
                    .path = update_.path,
                    .etag = fetched.etag,
                    .last_modified = fetched.last_modified,
                    .epub = epub};
  if (const auto recorded = library_.record_save(record); !recorded) {
    report(context_,
           "the library could not record the update: " + printable(recorded.failure().message),
           exit_status::failure);
  }
}

// "error" is filled for "failed" alone. A refusal is told by its status and the path of the kept
// file, and "path" is null when no new version was kept.
json update_json(const book_record& book, const book_update& update) {
  json added = json::array();
  for (const std::string& title : update.added) added.push_back(printable(title));
  json removed = json::array();
  for (const std::string& title : update.removed) removed.push_back(printable(title));
  return {{"id", book.id},
          {"title", printable(book.title)},
          {"status", update.state},
          {"path", update.path.empty() ? json(nullptr) : json(printable(update.path))},
          {"added", std::move(added)},
          {"removed", std::move(removed)},
          {"error", update.state == "failed" ? json(printable(update.note)) : json(nullptr)}};
}

// The books the command takes: those named, or with --all every one whose file changed.
std::vector<book_record> books_to_update(command_context& context, library_store& library,
                                         exit_status& status) {
  // Named books are not asked about first; run() finds out by hash whether anything is new.
  if (!context.request.all) return named_books(context, library, context.request.words, status);
  std::vector<book_record> every = every_book(context, library, status);
  // One flag per book in the same order, which the loop below relies on. A book whose check failed
  // has a false flag, so it is left out while `status` keeps the failure.
  const std::vector<bool> changed = changed_books(context, every, status);
  std::vector<book_record> taken;
  for (std::size_t n = 0; n < every.size(); ++n) {
    if (changed[n]) taken.push_back(std::move(every[n]));
  }
  return taken;
}

}  // namespace

exit_status update_command(command_context& context) {
  const command_request& request = context.request;
  // True when both sides agree, which covers the two wrong uses: words together with --all, and
  // neither of them.
  if (request.all == !request.words.empty()) {
    return report(context, "update: name the books to update, or give --all",
                  exit_status::bad_usage);
  }
  exit_status status = exit_status::success;
  std::optional<library_store> library = open_library(context, status);
  if (!library) return status;
  const std::vector<book_record> books = books_to_update(context, *library, status);
  json updated = json::array();
  for (const book_record& book : books) {
    // `find` gives the chapter list that a listing leaves out.
    const auto full = library->find(book.id);
    // When the lookup fails or finds nothing, the listed record is used. Either way this refers to
    // a value that lives to the end of the loop's pass, as book_updater needs.
    const book_record& whole = full && *full ? **full : book;
    const book_update update = book_updater(context, *library, whole).run();
    // A book that fails does not stop the others; the worst status is what the command returns.
    status = worse_status(status, update.status);
    if (request.json) {
      updated.push_back(update_json(whole, update));
    } else {
      // Human lines appear as each book ends, whereas the JSON is printed once, after the last.
      context.out << printable(whole.title) << ": " << update.note << '\n';
    }
  }
  if (request.json) print_json(context, {{"books", std::move(updated)}});
  return status;
}

}  // namespace folvanta
