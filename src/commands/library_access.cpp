/*
 * Opens the library and turns the words of a command into its records. Errors are reported here as
 * they occur, and the status travels through a reference the caller initialises; the exception is
 * find_by_link, which hands its failure back for the caller to report. A word that parses as an id
 * is looked up by id, and anything else is taken as a link.
 */
#include "commands/library_access.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>

#include "commands/output.h"
#include "site/web_address.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

std::optional<std::int64_t> id_of(const std::string& word) {
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), id);
  // The whole word must be a number of at least 1: "12" is an id, while "12a", "0" and a number
  // too large for 64 bits are looked up as links.
  if (error != std::errc{} || end != word.data() + word.size() || id < 1) return std::nullopt;
  return id;
}

}  // namespace

std::optional<library_store> open_library(command_context& context, exit_status& status) {
  if (context.library_file.empty()) {
    status =
        report(context, "the library is off (--no-library, FOLVANTA_LIBRARY= or library = false)",
               exit_status::bad_usage);
    return std::nullopt;
  }
  library_result<library_store> opened = library_store::open(path_from_utf8(context.library_file));
  if (!opened) {
    status = report(context, printable(opened.failure().message), exit_status::failure);
    return std::nullopt;
  }
  return std::move(*opened);
}

std::vector<book_record> every_book(command_context& context, library_store& library,
                                    exit_status& status) {
  std::vector<book_record> books;
  // Books delivered before a failure are still returned, so the caller must look at `status` to
  // know whether the list is complete.
  const library_done listed =
      library.list([&books](const book_record& book) { books.push_back(book); });
  if (!listed) status = report(context, printable(listed.failure().message), exit_status::failure);
  return books;
}

std::vector<book_record> named_books(command_context& context, library_store& library,
                                     const std::vector<std::string>& words, exit_status& status) {
  std::vector<book_record> books;
  std::set<std::int64_t> seen;
  for (const std::string& word : words) {
    const auto id = id_of(word);
    library_result<std::optional<book_record>> found =
        id ? library.find(*id) : find_by_link(context, library, word);
    if (!found) {
      // worse_status keeps the graver result across words: a lookup failure (1) after an unknown
      // word (5) leaves 5.
      status = worse_status(
          status, report(context, printable(found.failure().message), exit_status::failure));
    } else if (!*found) {
      status = worse_status(status, report(context, "not in the library: " + printable(word),
                                           exit_status::not_found));
    } else if (seen.insert((*found)->id).second) {
      books.push_back(std::move(**found));
    }
  }
  return books;
}

library_result<std::optional<book_record>> find_by_link(command_context& context,
                                                        library_store& library,
                                                        const std::string& link) {
  const std::optional<std::string> absolute = parse_web_address(link, context.reach.origin + "/");
  library_result<std::optional<book_record>> found = library.find(absolute.value_or(link));
  // The second lookup tries the link exactly as given, for a record that holds it in that form. It
  // runs only when the first one worked, found nothing, and used a different text.
  if (found && !*found && absolute && *absolute != link) found = library.find(link);
  return found;
}

std::string size_text(std::int64_t bytes) {
  // Thirty-two bytes hold the longest result of each branch, even for the largest 64-bit size.
  char text[32];
  if (bytes >= 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  } else if (bytes >= 1024) {
    // Integer division rounds down: 1536 bytes show as "1 KB", and 1048575, one below the MB
    // limit, as "1023 KB".
    std::snprintf(text, sizeof text, "%lld KB", static_cast<long long>(bytes / 1024));
  } else {
    std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
  }
  return text;
}

}  // namespace folvanta
