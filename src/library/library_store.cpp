/*
 * Keeps the records of saved books in an SQLite database. Opening sets up the connection and
 * brings the schema up to date before a store is handed out; after that, saves write a book with
 * its chapters in one transaction, while listing and finding share one column list and one row
 * reader. SQLite failures come back as values whose text is the connection's last message, so that
 * message has to be taken before another call on the connection replaces it.
 */
#include "library/library_store.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>

#include <sqlite3.h>

#include "library/library_schema.h"
#include "library/sqlite_statement.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

// The columns a record is read from, in this order, by every query.
constexpr std::string_view record_columns =
    "id, origin, link, book_link, downloads, entry_label, file_link, title, author, size_text, "
    "path, bytes, sha256, etag, last_modified, epub, chapter_count, last_chapter, saved_at, "
    "coalesce(checked_at, '')";

// The indexes follow record_columns, so a column added or moved there must change here too. The
// loop fills columns 1 to 10: i = 0 is origin from column 1, i = 9 is path from column 10. The
// chapters are left alone; they live in their own table.
void read_record(const sqlite_statement& row, book_record& into) {
  into.id = row.integer(0);
  std::string* const texts[] = {
      &into.origin,    &into.link,  &into.book_link, &into.downloads, &into.entry_label,
      &into.file_link, &into.title, &into.author,    &into.size_text, &into.path};
  for (int i = 0; i < 10; ++i) *texts[i] = row.text(i + 1);
  into.bytes = row.integer(11);
  into.sha256 = row.text(12);
  into.etag = row.text(13);
  into.last_modified = row.text(14);
  into.epub = row.text(15);
  into.chapter_count = row.integer(16);
  into.last_chapter = row.text(17);
  into.saved_at = row.text(18);
  into.checked_at = row.text(19);
}

// Saving a known origin and link again updates its row instead of adding one. id and checked_at
// are missing from the update, so both survive it. RETURNING gives the id whether the row is new
// or old.
constexpr std::string_view upsert_sql =
    "INSERT INTO books (origin, link, book_link, downloads, entry_label, file_link, title, author,"
    " size_text, path, bytes, sha256, etag, last_modified, epub, saved_at, chapter_count,"
    " last_chapter) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16,"
    " ?17, ?18) ON CONFLICT (origin, link) DO UPDATE SET book_link = ?3, downloads = ?4,"
    " entry_label = ?5, file_link = ?6, title = ?7, author = ?8, size_text = ?9, path = ?10,"
    " bytes = ?11, sha256 = ?12, etag = ?13, last_modified = ?14, epub = ?15, saved_at = ?16,"
    " chapter_count = ?17, last_chapter = ?18 RETURNING id";

// The order of texts is that of ?1 to ?10 in upsert_sql. The second, link, is half of the key that
// finds an earlier save: the book link, or the download page's when that is empty, while the
// book_link column stays empty as it came.
void bind_save(sqlite_statement& upsert, const saved_book& save, const saved_file_facts& facts,
               const std::string& saved_at) {
  const std::string_view texts[] = {
      save.origin,      save.book_link.empty() ? save.downloads : save.book_link,
      save.book_link,   save.downloads,
      save.entry_label, save.file_link,
      save.title,       save.author,
      save.size_text,   save.path};
  for (int i = 0; i < 10; ++i) upsert.bind(i + 1, texts[i]);
  upsert.bind(11, facts.bytes);
  upsert.bind(12, facts.sha256);
  upsert.bind(13, save.etag);
  upsert.bind(14, save.last_modified);
  upsert.bind(15, save.epub);
  upsert.bind(16, saved_at);
  upsert.bind(17, static_cast<std::int64_t>(facts.chapters.size()));
  upsert.bind(18, facts.chapters.empty() ? std::string_view() : facts.chapters.back());
}

bool execute(sqlite3* database, const char* sql) {
  return sqlite3_exec(database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool busy(sqlite3* database) {
  const int code = sqlite3_errcode(database);
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// WAL is set before migrating because SQLite cannot switch to it inside a transaction. Foreign
// keys are a setting of the connection, not of the file, so each open asks for them; without them,
// deleting a book would leave its chapters behind.
std::optional<std::string> prepare_once(sqlite3* database) {
  // WAL stays set in the file; asking again is cheap. It fails first on a file that is no
  // database.
  if (!execute(database, "PRAGMA journal_mode = WAL") ||
      !execute(database, "PRAGMA foreign_keys = ON")) {
    return sqlite3_errmsg(database);
  }
  return migrate_library(database);
}

// Setting WAL on a new file and migrating take the file's lock; while another program does the
// same, SQLite may say "locked" at once rather than wait (it will not wait where two waiters could
// deadlock). So the whole step is tried again until the busy timeout has passed.
std::optional<std::string> prepare_file(sqlite3* database, std::chrono::milliseconds busy_timeout) {
  const auto give_up = std::chrono::steady_clock::now() + busy_timeout;
  for (;;) {
    std::optional<std::string> failed = prepare_once(database);
    // Only a lock is worth another try; other failures return at once. The deadline is checked
    // after a try, so there is at least one even with a timeout of zero, and a last try that
    // itself waits for a lock can end past the deadline.
    if (!failed || !busy(database) || std::chrono::steady_clock::now() >= give_up) return failed;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

void library_store::closer::operator()(sqlite3* database) const {
  sqlite3_close(database);
}

std::string library_time_now() {
  // The calendar of <chrono>, not gmtime_r, which the Windows C runtime does not have.
  using namespace std::chrono;
  // Rounds down, so 23:59:59.8 stays on its day as 23:59:59. The fixed width of the text makes its
  // alphabetical order the order of time.
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char text[32];
  const int length = std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
      static_cast<int>(time.seconds().count()));
  return {text, static_cast<std::size_t>(length)};
}

// Call it right after the failure, before anything else uses the connection.
library_error library_store::error_here() const {
  return library_error{"library " + name_ + ": " + sqlite3_errmsg(database_.get())};
}

library_result<library_store> library_store::open(const std::filesystem::path& file,
                                                  std::chrono::milliseconds busy_timeout) {
  // SQLite takes file names in UTF-8 on every system.
  const std::string name = utf8_of(file);
  std::error_code error;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
  if (error) return library_error{"library " + name + ": " + error.message()};
  sqlite3* opened = nullptr;
  const int code =
      sqlite3_open_v2(name.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite usually gives a handle even when opening fails, and that handle must be closed too. So
  // the store owns it before the code is looked at; a null one means there was no memory for it.
  library_store store(std::unique_ptr<sqlite3, closer>(opened), name);
  if (code != SQLITE_OK) {
    if (!opened) return library_error{"library " + name + ": out of memory"};
    return store.error_here();
  }
  sqlite3* const database = store.database_.get();
  // Set before prepare_file, whose statements may already meet another program's lock.
  sqlite3_busy_timeout(database, static_cast<int>(busy_timeout.count()));
  if (std::optional<std::string> failed = prepare_file(database, busy_timeout)) {
    return library_error{"library " + name + ": " + *failed};
  }
  return store;
}

// The file's facts are gathered before record begins its transaction, so other writers are not
// kept waiting while the file is read.
library_result<std::int64_t> library_store::record_save(const saved_book& save) {
  library_result<saved_file_facts> facts = read_saved_file_facts(path_from_utf8(save.path));
  if (!facts) return facts.failure();
  return record(save, *facts, library_time_now());
}

library_result<std::int64_t> library_store::record(const saved_book& save,
                                                   const saved_file_facts& facts,
                                                   const std::string& saved_at) {
  sqlite3* const database = database_.get();
  // IMMEDIATE takes the write lock now, so a wait for another writer happens here and not halfway
  // through. If it fails, no transaction is open and there is nothing to roll back.
  if (!execute(database, "BEGIN IMMEDIATE")) return error_here();
  std::int64_t id = 0;
  bool written = false;
  {
    // The inner block destroys the three statements before COMMIT, which SQLite refuses while a
    // writing statement is still in progress.
    sqlite_statement upsert(database, upsert_sql);
    sqlite_statement clear(database, "DELETE FROM chapters WHERE book = ?1");
    sqlite_statement insert(database,
                            "INSERT INTO chapters (book, number, title) VALUES (?1, ?2, ?3)");
    if (upsert.ok() && clear.ok() && insert.ok()) {
      bind_save(upsert, save, facts, saved_at);
      written = upsert.step() == SQLITE_ROW;
      id = written ? upsert.integer(0) : 0;
      // The first step gave the row with the id; this second one runs the statement to its end.
      written = written && upsert.step() == SQLITE_DONE;
      // The old titles go first. Otherwise the new numbers would collide with them under the key
      // (book, number), and a book that went from 12 chapters to 10 would keep 11 and 12.
      clear.bind(1, id);
      written = written && clear.step() == SQLITE_DONE;
      for (std::size_t n = 0; written && n < facts.chapters.size(); ++n) {
        // SQLite takes new values only on a statement that was reset after its last step. Numbers
        // start at 1: chapters[0] is stored as 1.
        insert.reset();
        insert.bind(1, id);
        insert.bind(2, static_cast<std::int64_t>(n + 1));
        insert.bind(3, facts.chapters[n]);
        written = insert.step() == SQLITE_DONE;
      }
    }
  }
  if (written && execute(database, "COMMIT")) return id;
  // Taken before ROLLBACK, which would replace the message. A failed COMMIT ends up here as well.
  library_error error = error_here();
  execute(database, "ROLLBACK");
  return error;
}

// The record passed to the callback is overwritten by the next row, so a caller copies what it
// wants to keep. Its chapters stay empty. An error partway through is reported after the callback
// has already seen the earlier rows.
library_done library_store::list(const std::function<void(const book_record&)>& each) {
  sqlite_statement query(database_.get(),
                         "SELECT " + std::string(record_columns) + " FROM books ORDER BY id");
  if (!query.ok()) return error_here();
  book_record record;  // one record, filled again for each row
  int code = SQLITE_ROW;
  while ((code = query.step()) == SQLITE_ROW) {
    read_record(query, record);
    each(record);
  }
  if (code != SQLITE_DONE) return error_here();
  return library_ok();
}

// The condition becomes part of the SQL text, so callers pass fixed text there and hand values
// over through bind. No match is a success holding an empty optional, not an error. When several
// rows match, the lowest id wins.
library_result<std::optional<book_record>> library_store::find_where(
    const char* condition, const std::function<void(sqlite_statement&)>& bind) {
  sqlite_statement query(database_.get(), "SELECT " + std::string(record_columns) +
                                              " FROM books WHERE " + condition +
                                              " ORDER BY id LIMIT 1");
  if (!query.ok()) return error_here();
  bind(query);
  const int code = query.step();
  if (code == SQLITE_DONE) return std::optional<book_record>();
  if (code != SQLITE_ROW) return error_here();
  book_record record;
  read_record(query, record);
  sqlite_statement chapters(database_.get(),
                            "SELECT title FROM chapters WHERE book = ?1 ORDER BY number");
  if (!chapters.ok()) return error_here();
  chapters.bind(1, record.id);
  int step = SQLITE_ROW;
  while ((step = chapters.step()) == SQLITE_ROW) record.chapters.push_back(chapters.text(0));
  if (step != SQLITE_DONE) return error_here();
  return std::optional<book_record>(std::move(record));
}

library_result<std::optional<book_record>> library_store::find(std::int64_t id) {
  return find_where("id = ?1", [id](sqlite_statement& query) { query.bind(1, id); });
}

// One bound value is compared with four columns, so a book is found by its own page, its download
// page or its file. Books that share a download page all match it, and the first by id is given.
library_result<std::optional<book_record>> library_store::find(std::string_view link) {
  return find_where("link = ?1 OR book_link = ?1 OR downloads = ?1 OR file_link = ?1",
                    [link](sqlite_statement& query) { query.bind(1, link); });
}

// The book's chapters go with it through ON DELETE CASCADE. sqlite3_changes does not count those,
// so the answer is whether the book itself was there. The saved file is not touched.
library_result<bool> library_store::forget(std::int64_t id) {
  sqlite_statement remove(database_.get(), "DELETE FROM books WHERE id = ?1");
  if (!remove.ok()) return error_here();
  remove.bind(1, id);
  if (remove.step() != SQLITE_DONE) return error_here();
  return sqlite3_changes(database_.get()) > 0;
}

// An id that is not in the library changes no row and still counts as done.
library_done library_store::mark_checked(std::int64_t id, const std::string& checked_at) {
  sqlite_statement update(database_.get(), "UPDATE books SET checked_at = ?2 WHERE id = ?1");
  if (!update.ok()) return error_here();
  update.bind(1, id);
  update.bind(2, checked_at);
  if (update.step() != SQLITE_DONE) return error_here();
  return library_ok();
}

}  // namespace folvanta
