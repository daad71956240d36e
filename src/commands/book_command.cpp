/*
 * Fetches one book page and prints it as labelled rows or as a JSON object. book_command returns
 * early on a failed fetch or an empty title, so print_human and book_json only see a book that has
 * a title. Both show the same fields, but mark a missing download address differently: a
 * placeholder in the rows, null in the JSON.
 */
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/output.h"

namespace folvanta {
namespace {

void print_human(command_context& context, const book_detail& book) {
  std::vector<std::vector<std::string>> rows{{"title", printable(book.title)},
                                             {"size", printable(book.size)}};
  for (std::size_t n = 0; n < book.description.size(); ++n) {
    // Only the first paragraph carries the label: two paragraphs give "description" and then an
    // empty first cell.
    rows.push_back({n == 0 ? "description" : "", printable(book.description[n])});
  }
  rows.push_back({"downloads", book.download_address.empty()
                                   ? std::string(no_link)
                                   : fetched_form(book.download_address)});
  rows.push_back({"link", fetched_form(book.address)});
  print_rows(context, rows);
}

json book_json(const book_detail& book) {
  // Made an array from the start, so a book without paragraphs gives [] rather than null.
  json description = json::array();
  for (const std::string& paragraph : book.description) description.push_back(printable(paragraph));
  return {{"link", fetched_form(book.address)},
          {"title", printable(book.title)},
          {"size", printable(book.size)},
          {"description", description},
          {"downloads", book.download_address.empty() ? json(nullptr)
                                                      : json(fetched_form(book.download_address))}};
}

}  // namespace

exit_status book_command(command_context& context) {
  // at() throws when the request holds no word, so the link must have been required earlier.
  const std::string& link = context.request.words.at(0);
  const fetched<book_detail> book = context.site.book(link);
  if (!book) return report(context, book.failure(), link);
  // A book page without a title is one whose layout no longer matches.
  if (book->title.empty()) {
    return report(context, "the book page holds no title: " + book->address,
                  exit_status::layout_mismatch);
  }
  if (context.request.json) {
    print_json(context, book_json(*book));
  } else {
    print_human(context, *book);
  }
  return exit_status::success;
}

}  // namespace folvanta
