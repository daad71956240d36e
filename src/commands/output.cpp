/*
 * Turns what the commands found into output: results go to context.out, failures to context.err as
 * one line. A list of books arrives at print_books, directly or through print_listing, and
 * request.json decides there between aligned rows and one JSON document; both forms pass links
 * through fetched_form, so they show the same address. The report functions hand back an exit
 * status, which lets a caller print and return in one statement. A handler registered for exit
 * checks standard output last, since buffered text may fail only when it is flushed.
 */
#include "commands/output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "site/web_address.h"
#include "text/printable.h"
#include "text/unicode.h"

namespace folvanta {

std::string printable(std::string_view text) {
  return neutralise(text);
}

void print_rows(command_context& context, std::vector<std::vector<std::string>> rows,
                std::size_t indent) {
  // The first pass measures and the second writes. cell_widths is one flat list, so both passes
  // must visit cells in the same order and skip each row's last cell alike, or `cell` would point
  // at another cell's width.
  std::vector<std::size_t> widths;       // each column's
  std::vector<std::size_t> cell_widths;  // each padded cell's, row by row
  for (auto& row : rows) {
    for (std::size_t column = 0; column < row.size(); ++column) {
      row[column] = one_line(row[column]);
      if (column + 1 == row.size()) break;
      // Grown before the width test, so a column whose cells are all too wide still has an entry,
      // 0, for the second pass to read.
      if (widths.size() <= column) widths.resize(column + 1, 0);
      const std::size_t width = columns_of(row[column]);
      cell_widths.push_back(width);
      // With cells of 3, 5 and 70 columns the width becomes 5: the first gets 4 blanks after it,
      // the second 2, and the 70 just the 2 that separate cells.
      if (width <= widest_padding) widths[column] = std::max(widths[column], width);
    }
  }
  std::string line;
  std::size_t cell = 0;
  for (const auto& row : rows) {
    line.assign(indent, ' ');
    for (std::size_t column = 0; column < row.size(); ++column) {
      line += row[column];
      if (column + 1 == row.size()) break;
      const std::size_t width = cell_widths[cell++];
      line.append(width < widths[column] ? widths[column] - width + 2 : 2, ' ');
    }
    context.out << line << '\n';
  }
}

std::string fetched_form(std::string_view address) {
  const std::optional<std::string> parsed = parse_web_address(address);
  return printable(parsed ? *parsed : address);
}

json optional_text(std::string_view text) {
  if (text.empty()) return nullptr;
  return printable(text);
}

void print_book_lines(command_context& context, const std::vector<listed_book>& books,
                      std::size_t indent) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(books.size());
  for (std::size_t n = 0; n < books.size(); ++n) {
    const std::string& link = books[n].address;
    rows.push_back({std::to_string(n), printable(books[n].title),
                    link.empty() ? std::string(no_link) : fetched_form(link)});
  }
  print_rows(context, rows, indent);
}

json books_json(const std::vector<listed_book>& books) {
  json list = json::array();
  for (const listed_book& book : books) {
    // Both arms are wrapped in json because a conditional expression needs one common type.
    list.push_back(
        {{"title", printable(book.title)},
         {"link", book.address.empty() ? json(nullptr) : json(fetched_form(book.address))}});
  }
  return list;
}

exit_status print_books(command_context& context, const std::vector<listed_book>& books,
                        std::optional<std::int64_t> page) {
  if (!context.request.json) {
    print_book_lines(context, books);
  } else if (page) {
    print_json(context, {{"page", *page}, {"books", books_json(books)}});
  } else {
    print_json(context, {{"books", books_json(books)}});
  }
  return exit_status::success;
}

exit_status print_listing(command_context& context, const fetched<listing_page>& listing,
                          const std::string& address) {
  if (listing) return print_books(context, listing->books, listing->number);
  // A failure carries no listing to take a number from, so the page asked for is shown with an
  // empty list, and the command succeeds.
  if (listing.failure().kind == failure_kind::empty_page) {
    return print_books(context, {}, context.request.page);
  }
  return report(context, listing.failure(), address);
}

void print_json(command_context& context, const json& document) {
  // By default dump throws on invalid UTF-8; the replace handler writes U+FFFD instead.
  context.out << document.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
}

exit_status report(command_context& context, std::string_view message, exit_status status) {
  context.err << "folvanta: " << one_line(message) << '\n';  // one line, whatever a page put in it
  return status;
}

exit_status report(command_context& context, const fetch_failure& failure,
                   const std::string& address) {
  return report(context, describe(failure, address), status_of(failure));
}

namespace {

void close_standard_output() {
  std::cout.flush();
  // Cleared so that the reason printed below can only come from this fflush. A write that failed
  // earlier shows in the stream states instead, perhaps with no reason to add.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && std::cout && std::ferror(stdout) == 0) return;
  std::cerr << "folvanta: cannot write standard output"
            << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << std::endl;
  // This runs inside exit, where calling exit again is undefined; _Exit ends the process at once
  // with the failure status.
  std::_Exit(static_cast<int>(exit_status::failure));
}

}  // namespace

void close_standard_output_at_exit() {
  std::atexit(close_standard_output);
}

}  // namespace folvanta
