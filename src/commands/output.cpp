#include "commands/output.h"

#include <algorithm>

#include "console/text.h"
#include "text/unicode.h"

namespace folvanta {

std::string printable(std::string_view text) {
  return neutralise(text);
}

std::vector<std::string> aligned_rows(const std::vector<std::vector<std::string>>& rows,
                                      std::size_t indent) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    for (std::size_t column = 0; column + 1 < row.size(); ++column) {
      if (widths.size() <= column) widths.resize(column + 1, 0);
      widths[column] = std::max(widths[column], columns_of(row[column]));
    }
  }
  std::vector<std::string> lines;
  lines.reserve(rows.size());
  for (const auto& row : rows) {
    std::string line(indent, ' ');
    for (std::size_t column = 0; column < row.size(); ++column) {
      line += row[column];
      if (column + 1 == row.size()) break;
      line.append(widths[column] - columns_of(row[column]) + 2, ' ');
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

json optional_text(std::string_view text) {
  if (text.empty()) return nullptr;
  return printable(text);
}

void print_lines(command_context& context, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) context.out << line << '\n';
}

std::vector<std::string> book_lines(const std::vector<listed_book>& books, std::size_t indent) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(books.size());
  for (std::size_t n = 0; n < books.size(); ++n) {
    const std::string& link = books[n].address;
    rows.push_back({std::to_string(n), printable(books[n].title),
                    link.empty() ? std::string(no_link) : printable(link)});
  }
  return aligned_rows(rows, indent);
}

json books_json(const std::vector<listed_book>& books) {
  json list = json::array();
  for (const listed_book& book : books) {
    list.push_back({{"title", printable(book.title)}, {"link", optional_text(book.address)}});
  }
  return list;
}

exit_status print_books(command_context& context, const std::vector<listed_book>& books,
                        std::optional<std::int64_t> page) {
  if (!context.request.json) {
    print_lines(context, book_lines(books));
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
  if (listing.failure().kind == failure_kind::empty_page) {
    return print_books(context, {}, context.request.page);
  }
  return report(context, listing.failure(), address);
}

void print_json(command_context& context, const json& document) {
  context.out << document.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
}

exit_status report(command_context& context, std::string_view message, exit_status status) {
  context.err << "folvanta: " << printable(message) << '\n';
  return status;
}

exit_status report(command_context& context, const fetch_failure& failure,
                   const std::string& address) {
  return report(context, describe(failure, address), status_of(failure));
}

}  // namespace folvanta
