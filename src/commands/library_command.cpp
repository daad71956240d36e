// `folvanta library` and `folvanta forget`: the library's books, and removing their records.
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "commands/commands.h"
#include "commands/library_access.h"
#include "commands/output.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

// Looks at the disk on each call, so the answer is as of now and not as of the save. A directory
// at that path, or an error while looking, counts as absent.
bool file_present(const book_record& book) {
  std::error_code error;
  return std::filesystem::is_regular_file(path_from_utf8(book.path), error);
}

// Empty optional fields go through optional_text, while the others are written as they are.
// file_present is worked out here and is not part of the record.
json record_json(const book_record& book) {
  return {{"id", book.id},
          {"title", printable(book.title)},
          {"author", optional_text(book.author)},
          {"book", optional_text(book.book_link)},
          {"downloads", printable(book.downloads)},
          {"file_link", printable(book.file_link)},
          {"path", printable(book.path)},
          {"bytes", book.bytes},
          {"sha256", book.sha256},
          {"chapters", book.chapter_count},
          {"last_chapter", optional_text(book.last_chapter)},
          {"epub", optional_text(book.epub)},
          {"saved_at", book.saved_at},
          {"checked_at", optional_text(book.checked_at)},
          {"file_present", file_present(book)}};
}

// The cells are in column order: id, title, chapters, last chapter, size, the first ten characters
// of saved_at, and path. A missing file is marked inside the path cell, so the number of columns
// stays the same.
std::vector<std::string> record_row(const book_record& book) {
  std::string path = printable(book.path);
  if (!file_present(book)) path += "  (missing)";
  return {std::to_string(book.id),
          printable(book.title),
          std::to_string(book.chapter_count),
          book.last_chapter.empty() ? std::string(no_link) : printable(book.last_chapter),
          size_text(book.bytes),
          book.saved_at.substr(0, 10),
          std::move(path)};
}

// Writes {"books": [...]} one record at a time, laid out as print_json lays out a whole document,
// so that memory does not grow with the library.
class book_stream {
 public:
  // The constructor already writes the opening, so end() must be called once after the last add(),
  // or the document stays unclosed. The stream is held by reference and must outlive this object.
  explicit book_stream(std::ostream& out) : out_(out) { out_ << "{\n  \"books\": ["; }
  void add(const json& book) {
    // The comma is written before a record rather than after it, since add() cannot know whether
    // another follows.
    out_ << (empty_ ? "\n    " : ",\n    ");
    empty_ = false;
    const std::string text = book.dump(2, ' ', false, json::error_handler_t::replace);
    std::string indented;
    indented.reserve(text.size() + text.size() / 8);
    for (const char ch : text) {
      indented.push_back(ch);
      // dump() indents as if the record stood at the left margin, so each of its line breaks gets
      // four more spaces to sit inside the array. Line breaks within strings are escaped by JSON
      // and are not touched.
      if (ch == '\n') indented += "    ";
    }
    out_ << indented;
  }
  // With no records the bracket closes on the same line, as "books": [].
  void end() { out_ << (empty_ ? "]\n}\n" : "\n  ]\n}\n"); }

 private:
  std::ostream& out_;
  bool empty_ = true;
};

}  // namespace

exit_status library_command(command_context& context) {
  exit_status status = exit_status::success;
  std::optional<library_store> library = open_library(context, status);
  if (!library) return status;
  if (context.request.json) {
    book_stream books(context.out);
    const library_done listed =
        library->list([&books](const book_record& book) { books.add(record_json(book)); });
    // Closed before the failure is looked at, so a listing that breaks off midway still leaves
    // valid JSON with the books read so far; the error line and status tell that it is partial.
    books.end();
    if (!listed) return report(context, printable(listed.failure().message), exit_status::failure);
    return exit_status::success;
  }
  // The lines are aligned, so they are kept until the last one; the records are not.
  std::vector<std::vector<std::string>> rows;
  const library_done listed =
      library->list([&rows](const book_record& book) { rows.push_back(record_row(book)); });
  // Unlike the JSON branch, nothing has been printed yet, so a failed listing shows no rows at
  // all.
  if (!listed) return report(context, printable(listed.failure().message), exit_status::failure);
  print_rows(context, std::move(rows));
  return exit_status::success;
}

exit_status forget_command(command_context& context) {
  exit_status status = exit_status::success;
  std::optional<library_store> library = open_library(context, status);
  if (!library) return status;
  json forgotten = json::array();
  std::vector<std::vector<std::string>> rows;
  // The books are all looked up before the first removal, so removing one cannot affect how a
  // later word is resolved. Words that name no book have already been reported and have set
  // `status`.
  for (const book_record& book : named_books(context, *library, context.request.words, status)) {
    const library_result<bool> removed = library->forget(book.id);
    if (!removed) {
      status = worse_status(
          status, report(context, printable(removed.failure().message), exit_status::failure));
      // One failed removal does not stop the rest, and that book is left out of both lists, which
      // name only what was processed without error.
      continue;
    }
    forgotten.push_back({{"id", book.id}, {"title", printable(book.title)}});
    rows.push_back({std::to_string(book.id), printable(book.title)});
  }
  if (context.request.json) {
    // Printed even when nothing was forgotten, with an empty array, so a JSON reader gets a
    // document whatever the status.
    print_json(context, {{"forgotten", std::move(forgotten)}});
  } else {
    print_rows(context, rows);
  }
  return status;
}

}  // namespace folvanta
