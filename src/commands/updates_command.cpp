// `folvanta updates`: whether each saved book's file changed on the site since it was saved,
// asked with its validators only, never with its bytes.
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/file_changes.h"
#include "commands/library_access.h"
#include "commands/output.h"
#include "site/site_client.h"

namespace folvanta {
namespace {

// The default value means "not changed, nothing went wrong". When `failure` is set, `changed`
// stays false and says nothing about the file.
struct book_check {
  bool changed = false;
  std::string reason;     // "etag", "last-modified" or "size", when changed
  std::string site_says;  // the site's size or date, for the human line
  std::optional<fetch_failure> failure;
  // The address that was being asked when it failed, either the book page or the file.
  std::string failed_address;
};

// Where the server ignores validators or sends none: the book page's stated size, else the
// file's length.
book_check by_size(command_context& context, const book_record& book,
                   const file_check_answer& answer) {
  // With no recorded page size to compare and no length in the answer, this stays unchanged, for
  // want of evidence.
  book_check check;
  // Needs both the page link and the size text recorded at the save, and costs one more page
  // request for the book.
  if (!book.book_link.empty() && !book.size_text.empty()) {
    fetched<book_detail> detail = context.site.book(book.book_link);
    if (!detail) {
      check.failure = detail.failure();
      check.failed_address = book.book_link;
      return check;
    }
    // Compared as text, not as a number: "1.2 MB" against "1.3 MB" is a change, and so is "1.2 MB"
    // against "1.2MB".
    check.changed = detail->size != book.size_text;
    check.site_says = detail->size;
  } else if (answer.length) {
    // Exact byte counts: 500000 recorded against 500001 is a change.
    check.changed = *answer.length != book.bytes;
    check.site_says = size_text(*answer.length);
  }
  if (check.changed) check.reason = "size";
  return check;
}

// Tries the evidence in order: a 304, the ETag, the date, then the size. A validator counts only
// when both the record and the answer have it, and the first such pair decides alone: with equal
// ETags the book is unchanged even if the dates differ.
book_check judge(command_context& context, const book_record& book,
                 const file_check_answer& answer) {
  book_check check;
  // The status 304 means the validators sent still match, so the default "not changed" stands.
  if (answer.status == 304) return check;
  // The date is preferred for the reader, then the length, then the bare ETag. It is shown only in
  // rows of changed books.
  check.site_says = !answer.last_modified.empty() ? answer.last_modified
                    : answer.length               ? size_text(*answer.length)
                                                  : answer.etag;
  if (!book.etag.empty() && !answer.etag.empty()) {
    check.changed = answer.etag != book.etag;
    // Set before the verdict is used; cleared below when the values turn out equal.
    check.reason = "etag";
  } else if (!book.last_modified.empty() && !answer.last_modified.empty()) {
    check.changed = answer.last_modified != book.last_modified;
    check.reason = "last-modified";
  } else {
    // by_size builds its own result, so what was gathered here so far is dropped.
    return by_size(context, book, answer);
  }
  if (!check.changed) check.reason.clear();
  return check;
}

// A failed check has "changed" false as well; a non-null "error" is what sets it apart from a book
// that was really compared.
json check_json(const book_record& book, const book_check& check) {
  json error = nullptr;
  if (check.failure) {
    error = {{"kind", kind_name(check.failure->kind)},
             {"message", printable(describe(*check.failure, check.failed_address))}};
  }
  return {{"id", book.id},
          {"title", printable(book.title)},
          {"changed", check.changed},
          {"reason", check.changed ? json(check.reason) : json(nullptr)},
          {"error", error}};
}

}  // namespace

// Gives exactly one flag per book, in the order of `books`, because the caller matches them by
// index. Failures are reported here and merged into `status`, and their flag is false. Unlike
// updates_command, this does not mark the books as checked.
std::vector<bool> changed_books(command_context& context, const std::vector<book_record>& books,
                                exit_status& status) {
  std::vector<file_check_request> requests;
  for (const book_record& book : books) {
    requests.push_back({book.file_link, book.downloads, book.etag, book.last_modified});
  }
  site_client client(context.reach);
  // Answers are matched to books by position, so `requests` must hold one entry for each book, in
  // order.
  const std::vector<fetched<file_check_answer>> answers = client.check_files(requests);
  std::vector<bool> changed;
  for (std::size_t n = 0; n < books.size(); ++n) {
    const book_check check = answers[n] ? judge(context, books[n], *answers[n]) : book_check{};
    if (!answers[n]) {
      status = worse_status(status, report(context, answers[n].failure(), books[n].file_link));
    } else if (check.failure) {
      status = worse_status(status, report(context, *check.failure, check.failed_address));
    }
    changed.push_back(check.changed);
  }
  return changed;
}

exit_status updates_command(command_context& context) {
  exit_status status = exit_status::success;
  std::optional<library_store> library = open_library(context, status);
  if (!library) return status;
  // With no words given, the whole library is checked.
  const std::vector<book_record> books =
      context.request.words.empty() ? every_book(context, *library, status)
                                    : named_books(context, *library, context.request.words, status);
  std::vector<file_check_request> requests;
  for (const book_record& book : books) {
    requests.push_back({book.file_link, book.downloads, book.etag, book.last_modified});
  }
  site_client client(context.reach);
  const std::vector<fetched<file_check_answer>> answers = client.check_files(requests);

  json checked = json::array();
  std::vector<std::vector<std::string>> rows;
  // Taken once, so that all books of a run are marked with the same time.
  const std::string now = library_time_now();
  for (std::size_t n = 0; n < books.size(); ++n) {
    const book_record& book = books[n];
    book_check check;
    if (answers[n]) {
      check = judge(context, book, *answers[n]);
    } else {
      check.failure = answers[n].failure();
      check.failed_address = book.file_link;
    }
    // Only a book that got a verdict is marked as checked; one whose check failed keeps its
    // earlier mark. If the mark itself cannot be stored, the verdict is still printed and just the
    // exit status gets worse.
    if (check.failure) {
      status = worse_status(status, report(context, *check.failure, check.failed_address));
    } else if (const library_done marked = library->mark_checked(book.id, now); !marked) {
      status = worse_status(
          status, report(context, printable(marked.failure().message), exit_status::failure));
    }
    checked.push_back(check_json(book, check));
    // The table lists changed books only, while the JSON has an entry for each book.
    if (check.changed) {
      rows.push_back({std::to_string(book.id), printable(book.title), size_text(book.bytes),
                      printable(check.site_says)});
    }
  }
  if (context.request.json) {
    print_json(context, {{"books", std::move(checked)}});
  } else {
    print_rows(context, rows);
  }
  return status;
}

}  // namespace folvanta
