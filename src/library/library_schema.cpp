#include "library/library_schema.h"

#include <sqlite3.h>

#include "library/sqlite_statement.h"

namespace folvanta {
namespace {

// Each entry is kept as it was released: a file of any earlier version goes through the same
// steps as it would have.
constexpr const char* migrations[] = {
    // 1: the books, one per origin and link, and their chapter titles.
    "CREATE TABLE books ("
    " id INTEGER PRIMARY KEY,"
    " origin TEXT NOT NULL, link TEXT NOT NULL,"
    " book_link TEXT NOT NULL, downloads TEXT NOT NULL, entry_label TEXT NOT NULL,"
    " file_link TEXT NOT NULL, title TEXT NOT NULL, author TEXT NOT NULL,"
    " size_text TEXT NOT NULL, path TEXT NOT NULL, bytes INTEGER NOT NULL,"
    " sha256 TEXT NOT NULL, etag TEXT NOT NULL, last_modified TEXT NOT NULL,"
    " epub TEXT NOT NULL, saved_at TEXT NOT NULL, checked_at TEXT,"
    " UNIQUE (origin, link));"
    "CREATE TABLE chapters ("
    " book INTEGER NOT NULL REFERENCES books (id) ON DELETE CASCADE,"
    " number INTEGER NOT NULL, title TEXT NOT NULL,"
    " PRIMARY KEY (book, number)) WITHOUT ROWID;",
    // 2: each book's chapter count and last title on its row, so that listing the library never
    // walks the chapters.
    "ALTER TABLE books ADD COLUMN chapter_count INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE books ADD COLUMN last_chapter TEXT NOT NULL DEFAULT '';"
    "UPDATE books SET"
    " chapter_count = (SELECT count(*) FROM chapters WHERE book = books.id),"
    " last_chapter = coalesce((SELECT title FROM chapters WHERE book = books.id"
    "                          ORDER BY number DESC LIMIT 1), '');",
};
static_assert(std::size(migrations) == library_schema_version);

std::optional<int> user_version(sqlite3* database) {
  sqlite_statement query(database, "PRAGMA user_version");
  if (!query.ok() || query.step() != SQLITE_ROW) return std::nullopt;
  return static_cast<int>(query.integer(0));
}

std::optional<std::string> run(sqlite3* database, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) {
    return std::nullopt;
  }
  std::string reason = message ? message : sqlite3_errmsg(database);
  sqlite3_free(message);
  return reason;
}

std::string newer_file(int version) {
  return "made by a newer folvanta (schema " + std::to_string(version) + ", this one knows " +
         std::to_string(library_schema_version) + ")";
}

}  // namespace

const char* library_migration(int version) {
  return migrations[version - 1];
}

std::optional<std::string> migrate_library(sqlite3* database) {
  std::optional<int> version = user_version(database);
  if (!version) return sqlite3_errmsg(database);
  if (*version > library_schema_version) return newer_file(*version);
  if (*version == library_schema_version) return std::nullopt;
  if (auto failed = run(database, "BEGIN IMMEDIATE")) return failed;
  // Read again inside the transaction: another program may have migrated it meanwhile.
  version = user_version(database);
  std::optional<std::string> failed;
  if (!version) {
    failed = sqlite3_errmsg(database);
  } else if (*version > library_schema_version) {
    failed = newer_file(*version);
  }
  for (int next = version.value_or(0) + 1; !failed && next <= library_schema_version; ++next) {
    failed = run(database, library_migration(next));
  }
  if (!failed && version != library_schema_version) {
    failed = run(database, "PRAGMA user_version = " + std::to_string(library_schema_version));
  }
  if (!failed) failed = run(database, "COMMIT");
  if (failed) run(database, "ROLLBACK");
  return failed;
}

}  // namespace folvanta
