#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "library/book_record.h"
#include "library/library_result.h"
#include "library/saved_file_facts.h"

struct sqlite3;

namespace folvanta {
class sqlite_statement;
}

namespace folvanta {

// The library's file in the user's data folder, and what it is called there.
inline constexpr std::string_view library_file_name = "library.sqlite3";

// How long a write waits for another process's write to end before it gives up.
inline constexpr std::chrono::milliseconds library_busy_timeout{5000};

// The library of saved books: one SQLite database, in WAL mode so that a reader never waits for a
// writer, and two programs (a menus run and a script) can both record. Every fault of the file is
// a value, never an exception.
class library_store {
 public:
  // Opens `file`, making it and its folder when missing, and brings its schema up to date.
  static library_result<library_store> open(
      const std::filesystem::path& file,
      std::chrono::milliseconds busy_timeout = library_busy_timeout);

  // Records a save once its file is in place: reads the file's size, hash and chapters, then
  // inserts the book or updates its record, in one transaction. The book's id.
  library_result<std::int64_t> record_save(const saved_book& save);
  // The same with the file already read and the time given.
  library_result<std::int64_t> record(const saved_book& save, const saved_file_facts& facts,
                                      const std::string& saved_at);

  // Every book, by id, one at a time: memory does not grow with the number of books. The
  // records handed over have no chapter list, only its count and last title.
  library_done list(const std::function<void(const book_record&)>& each);

  // The book with this id, or whose link, download page or file link is `link`; with every
  // chapter title. Nothing when there is none.
  library_result<std::optional<book_record>> find(std::int64_t id);
  library_result<std::optional<book_record>> find(std::string_view link);

  // Removes a book's record (never its file). Whether there was one.
  library_result<bool> forget(std::int64_t id);

  // Notes when the site was last asked whether the book's file changed.
  library_done mark_checked(std::int64_t id, const std::string& checked_at);

  library_store(library_store&&) noexcept = default;
  library_store& operator=(library_store&&) noexcept = default;

 private:
  struct closer {
    void operator()(sqlite3* database) const;
  };
  library_store(std::unique_ptr<sqlite3, closer> database, std::string name)
      : database_(std::move(database)), name_(std::move(name)) {}
  library_error error_here() const;
  library_result<std::optional<book_record>> find_where(
      const char* condition, const std::function<void(sqlite_statement&)>& bind);

  std::unique_ptr<sqlite3, closer> database_;
  std::string name_;  // the file, for messages
};

// Now, as the library writes times: ISO 8601 in UTC, to the second.
std::string library_time_now();

}  // namespace folvanta
