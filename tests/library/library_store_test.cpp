// The library's store against real SQLite files: records, the migration from the first schema, a
// damaged file, a lock held by another connection, two writers at once, a writer killed.
#include "library/library_store.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "library/library_schema.h"
#include "support/temporary_folder.h"

namespace folvanta {
namespace {

using namespace std::chrono_literals;

// The temporary stream flushes and closes at the end of this statement, so the bytes are on disk
// before the caller opens the path. Binary mode keeps them exactly as given, which the
// byte-for-byte comparison of the damaged file relies on.
void write_file(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A TXT with five headed chapters, as a saved book is.
std::filesystem::path book_file(const std::filesystem::path& folder, const std::string& name) {
  std::string text = "《书》\n\n";
  const char* const numbers[] = {"一", "二", "三", "四", "五"};
  for (const char* number : numbers) {
    text += std::string("第") + number + "章　风起\n\n　　" + std::string(300, 'x') + "\n\n";
  }
  write_file(folder / name, text);
  return folder / name;
}

// Two saves differ just in path and book_link; the other fields are constant. A test therefore
// picks which record it hits through the link, and an empty link leaves the shared download page
// to tell the book by.
saved_book save_of(const std::filesystem::path& file, const std::string& book_link) {
  return {.origin = "https://site.example",
          .book_link = book_link,
          .downloads = "https://site.example/download/1.html",
          .entry_label = "TXT 下载",
          .file_link = "https://site.example/files/1/a.txt",
          .title = "星渊剑主",
          .author = "墨归尘",
          .size_text = "4.21 MB",
          .path = file.string(),
          .etag = "\"1-100\"",
          .last_modified = "Tue, 18 Jun 2024 00:00:00 GMT"};
}

// A plain connection to the file, as another program holds it.
struct raw_connection {
  // SQLite creates a missing file at its first write, so this also serves to build a database from
  // nothing.
  explicit raw_connection(const std::filesystem::path& file) {
    sqlite3_open(file.string().c_str(), &database);
  }
  ~raw_connection() { sqlite3_close(database); }
  int run(const std::string& sql) {
    // sqlite3_exec runs several statements split by semicolons and stops at the first that fails,
    // so one result code covers a whole script.
    return sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr);
  }
  // Gives the first column of the first row, or an empty string when there is no row. The column
  // must not be NULL, since a std::string cannot be built from a null pointer.
  std::string text(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr);
    std::string value;
    if (sqlite3_step(statement) == SQLITE_ROW) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    // The column's text belongs to the statement, so it was copied into value before this. An
    // unfinalized statement would also make sqlite3_close refuse to close the connection.
    sqlite3_finalize(statement);
    return value;
  }
  sqlite3* database = nullptr;
};

std::vector<book_record> every_book(library_store& library) {
  std::vector<book_record> books;
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning a
  // vector cannot do.
  EXPECT_TRUE(library.list([&books](const book_record& book) { books.push_back(book); }));
  return books;
}

TEST(LibraryStore, ASaveIsOneRecordAndSavingAgainUpdatesIt) {
  const testing::temporary_folder folder;
  // Nothing here creates data/folvanta, so open has to make the missing folders itself.
  const std::filesystem::path file = folder.path() / "data" / "folvanta" / "library.sqlite3";
  auto library = library_store::open(file);
  ASSERT_TRUE(library) << library.failure().message;
  const auto first = library->record_save(
      save_of(book_file(folder.path(), "a.txt"), "https://site.example/post/1.html"));
  ASSERT_TRUE(first) << first.failure().message;
  const auto again = library->record_save(
      save_of(book_file(folder.path(), "b.txt"), "https://site.example/post/1.html"));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  const auto other = library->record_save(save_of(book_file(folder.path(), "c.txt"), ""));
  ASSERT_TRUE(other);  // known by its download page
  EXPECT_NE(*other, *first);

  const std::vector<book_record> books = every_book(*library);
  ASSERT_EQ(books.size(), 2u);
  // The second save replaced the path in the same record, it did not keep a.txt.
  EXPECT_EQ(books[0].path, (folder.path() / "b.txt").string());
  // save_of passes no chapters, so record_save gets the count, the last title, the hash and the
  // size from the file at path.
  EXPECT_EQ(books[0].chapter_count, 5);
  EXPECT_EQ(books[0].last_chapter, "第五章　风起");
  // A SHA-256 is 32 bytes, written as two hex digits each.
  EXPECT_EQ(books[0].sha256.size(), 64u);
  EXPECT_EQ(books[0].bytes,
            static_cast<std::int64_t>(std::filesystem::file_size(folder.path() / "b.txt")));
  EXPECT_EQ(books[0].checked_at, "");
  EXPECT_TRUE(books[0].chapters.empty());  // the list leaves them out
  EXPECT_EQ(books[1].link, "https://site.example/download/1.html");

  const auto found = library->find(std::string_view("https://site.example/post/1.html"));
  // Two layers: the outer result says whether the lookup worked, the inner one whether a record
  // was there.
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->chapters.size(), 5u);
  EXPECT_EQ((*found)->chapters[0], "第一章　风起");
  ASSERT_TRUE(library->mark_checked(*first, "2026-12-18T06:30:00Z"));
  EXPECT_EQ((*library->find(*first))->checked_at, "2026-12-18T06:30:00Z");
  // The dereferenced value tells whether there was something to remove. Forgetting an absent id is
  // thus a success holding false, not a failure.
  EXPECT_TRUE(*library->forget(*first));
  EXPECT_FALSE(*library->forget(*first));
  EXPECT_FALSE(*library->find(*first));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "b.txt"));  // a record, never a file

  raw_connection raw(file);
  // WAL mode is stored in the database file, so a connection that never asked for it still reports
  // it.
  EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.text("PRAGMA user_version"), std::to_string(library_schema_version));
  EXPECT_EQ(raw.text("SELECT count(*) FROM chapters"), "5");  // the forgotten book's went with it
}

TEST(LibraryStore, AFileOfTheFirstSchemaIsMigratedWithItsBooks) {
  const testing::temporary_folder folder;
  const std::filesystem::path file = folder.path() / "library.sqlite3";
  {
    raw_connection raw(file);
    // Builds the tables as the first schema had them. The enclosing block closes this connection
    // before the store opens the file.
    ASSERT_EQ(raw.run(library_migration(1)), SQLITE_OK);
    // The inserts name no columns, so the values must match the first schema's column order and
    // count. They stay as they are when later migrations add columns.
    ASSERT_EQ(raw.run("PRAGMA user_version = 1;"
                      "INSERT INTO books VALUES (7, 'o', 'l', 'l', 'd', 'e', 'f', 't', 'a', 's',"
                      " 'p', 10, 'h', '', '', '', '2024-01-01T00:00:00Z', NULL);"
                      "INSERT INTO chapters VALUES (7, 1, '第一章'), (7, 2, '第二章'),"
                      " (7, 3, '第三章');"),
              SQLITE_OK);
  }
  auto library = library_store::open(file);
  ASSERT_TRUE(library) << library.failure().message;
  const std::vector<book_record> books = every_book(*library);
  ASSERT_EQ(books.size(), 1u);
  EXPECT_EQ(books[0].id, 7);
  // Neither 3 nor the last title stands in the books row inserted above, so both must come from
  // the three chapter rows.
  EXPECT_EQ(books[0].chapter_count, 3);
  EXPECT_EQ(books[0].last_chapter, "第三章");
  EXPECT_EQ(raw_connection(file).text("PRAGMA user_version"),
            std::to_string(library_schema_version));
}

TEST(LibraryStore, ADamagedOrNewerFileIsAnErrorAndStaysAsItIs) {
  const testing::temporary_folder folder;
  const std::filesystem::path damaged = folder.path() / "damaged.sqlite3";
  // The content has to be non-empty and lack SQLite's header: an empty file would be accepted as a
  // new database.
  const std::string garbage(8192, 'x');
  write_file(damaged, garbage);
  const auto opened = library_store::open(damaged);
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.failure().message.find("file is not a database"), std::string::npos)
      << opened.failure().message;
  EXPECT_EQ(read_file(damaged), garbage);

  const std::filesystem::path newer = folder.path() / "newer.sqlite3";
  // The temporary connection closes at the end of the statement, leaving a file whose one oddity
  // is its version number.
  raw_connection(newer).run("PRAGMA user_version = 99");
  const auto refused = library_store::open(newer);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.failure().message.find("newer folvanta (schema 99"), std::string::npos);
}

TEST(LibraryStore, AWriteLockedForLongerThanTheTimeoutIsAnErrorReadsGoOn) {
  const testing::temporary_folder folder;
  const std::filesystem::path file = folder.path() / "library.sqlite3";
  // The short timeout keeps the locked save below from holding up the test.
  auto library = library_store::open(file, 100ms);
  ASSERT_TRUE(library);
  ASSERT_TRUE(library->record_save(
      save_of(book_file(folder.path(), "a.txt"), "https://site.example/post/1.html")));
  raw_connection other(file);
  // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first statement that
  // needs it, and the save below would get through.
  ASSERT_EQ(other.run("BEGIN IMMEDIATE"), SQLITE_OK);
  const auto locked = library->record_save(
      save_of(book_file(folder.path(), "b.txt"), "https://site.example/post/2.html"));
  ASSERT_FALSE(locked);
  EXPECT_NE(locked.failure().message.find("database is locked"), std::string::npos)
      << locked.failure().message;
  EXPECT_EQ(every_book(*library).size(), 1u);  // WAL: the writer does not hold up a reader
  other.run("ROLLBACK");
  // The same store object retries, so this also shows that the failed save left no transaction
  // open on its connection.
  EXPECT_TRUE(library->record_save(
      save_of(book_file(folder.path(), "b.txt"), "https://site.example/post/2.html")));
  EXPECT_EQ(every_book(*library).size(), 2u);
}

TEST(LibraryStore, TwoWritersAtOnceBothRecordEveryBook) {
  const testing::temporary_folder folder;
  const std::filesystem::path file = folder.path() / "library.sqlite3";
  const std::filesystem::path book = book_file(folder.path(), "a.txt");
  constexpr int books_each = 40;
  // The ranges 0 to 39 and 1000 to 1039 do not overlap, so each save makes a new record although
  // all share one book file. Each thread counts in its own int, read after the join, so no lock is
  // needed.
  const auto writer = [&](int first, int& recorded) {
    auto library = library_store::open(file);  // each its own connection, as two programs
    if (!library) {
      ADD_FAILURE() << library.failure().message;
      return;
    }
    for (int n = first; n < first + books_each; ++n) {
      if (library->record_save(save_of(book, "https://site.example/post/" + std::to_string(n)))) {
        ++recorded;
      }
    }
  };
  int recorded_one = 0;
  int recorded_two = 0;
  // std::thread copies its arguments, so std::ref is needed for the count to reach the local
  // variable.
  std::thread one(writer, 0, std::ref(recorded_one));
  std::thread two(writer, 1000, std::ref(recorded_two));
  one.join();
  two.join();
  EXPECT_EQ(recorded_one, books_each);
  EXPECT_EQ(recorded_two, books_each);
  auto library = library_store::open(file);
  ASSERT_TRUE(library);
  EXPECT_EQ(every_book(*library).size(), 2u * books_each);
}

// A program killed while it writes (the power cut, kill -9) leaves its transaction half in the
// write-ahead log: the next open drops it, and the record from before is whole.
TEST(LibraryStore, AWriterKilledInTheMiddleOfItsTransactionLeavesTheRecordBefore) {
  const testing::temporary_folder folder;
  const std::filesystem::path file = folder.path() / "library.sqlite3";
  const std::filesystem::path book = book_file(folder.path(), "a.txt");
  const saved_book save = save_of(book, "https://site.example/post/1.html");
  std::int64_t id = 0;
  {
    // The block must end before the fork: a SQLite connection must not be carried into a child
    // process, and the log watched below should hold the child's pages alone.
    auto library = library_store::open(file);
    ASSERT_TRUE(library);
    id = *library->record_save(save);
  }  // closed: the log is folded into the file
  // The same book again with so many chapters that the transaction outgrows SQLite's page cache:
  // its pages spill to the log long before it could commit.
  saved_file_facts huge{.bytes = 1, .sha256 = std::string(64, 'f')};
  // The titles alone come to about 12 MB, far above the 1 MiB the parent waits for, which leaves
  // time to kill the child in mid-transaction.
  for (int n = 0; n < 1'000'000; ++n) huge.chapters.push_back("第" + std::to_string(n) + "章");
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    auto library = library_store::open(file);
    if (library) library->record(save, huge, "2026-12-18T06:30:00Z");
    // _exit ends the child without running destructors or returning into the test runner. A child
    // that gets this far exits normally, which the WIFSIGNALED check tells apart from a kill.
    _exit(0);
  }
  std::filesystem::path log = file;
  // SQLite appends the suffix to the full file name, giving library.sqlite3-wal.
  log += "-wal";
  // Polls about once a millisecond, for 30,000 rounds at most. The error_code overload is used
  // because the log does not exist until the child has opened the database, and the other overload
  // would throw.
  for (int waited = 0; waited < 30'000; ++waited) {
    std::error_code missing;
    const std::uintmax_t size = std::filesystem::file_size(log, missing);
    if (!missing && size > 1024 * 1024) break;
    usleep(1000);
  }
  // Even if the child has already ended, its pid stays reserved until waitpid collects it, so the
  // signal cannot hit another process.
  kill(writer, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";
  // This has to come before the store is opened again, since recovery and closing may reset or
  // remove the log.
  EXPECT_GT(std::filesystem::file_size(log), 1024u * 1024);  // killed with its pages in the log

  auto library = library_store::open(file);
  ASSERT_TRUE(library) << library.failure().message;
  const auto found = library->find(id);
  ASSERT_TRUE(found && *found);
  // Five chapters and the real file's hash, not a million and a row of f, show that no part of the
  // killed transaction was kept.
  EXPECT_EQ((*found)->chapters.size(), 5u);
  EXPECT_EQ((*found)->chapter_count, 5);
  EXPECT_EQ((*found)->sha256, *file_sha256(book));
  raw_connection raw(file);
  EXPECT_EQ(raw.text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(raw.text("SELECT count(*) FROM chapters"), "5");
  // and it takes the next write
  EXPECT_TRUE(library->record_save(save_of(book, "https://site.example/post/2.html")));
}

}  // namespace
}  // namespace folvanta
