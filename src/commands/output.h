#pragma once
// What every command prints: text neutralised as the screens' console does, human lines with
// their columns aligned, one JSON document, one error line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_context.h"
#include "commands/exit_status.h"
#include "model/site_model.h"

namespace folvanta {

using json = nlohmann::ordered_json;

// Text from a page or the command line, safe to print: control and bidi characters as U+FFFD.
std::string printable(std::string_view text);

// The widest a column is padded to, in terminal columns: a longer cell is written unpadded, so
// one long title cannot pad every other line with blanks.
inline constexpr std::size_t widest_padding = 60;

// Writes rows of cells as lines, each as it is made: every cell but the last padded to its
// column's width in terminal columns (at most widest_padding), two blanks between cells, `indent`
// blanks first. Line and field breaks inside a cell become blanks, so each row stays one line.
// The rows are taken as they are given (moved in, they are not copied), and each cell made one
// line and measured once.
void print_rows(command_context& context, std::vector<std::vector<std::string>> rows,
                std::size_t indent = 0);

// A link as the program would fetch it: parsed as the fetch parses it, so what is shown is the
// address that goes out; printable as it is when no fetch could take it.
std::string fetched_form(std::string_view address);

// What a human line shows for a link or field that is missing.
inline constexpr std::string_view no_link = "-";
// The text, printable, or null when it is empty.
json optional_text(std::string_view text);

// A list of books: "N  TITLE  LINK" per book, numbered from 0 as the menus number them.
void print_book_lines(command_context& context, const std::vector<listed_book>& books,
                      std::size_t indent = 0);
// [{"title": …, "link": …}], each link the address the program would fetch.
json books_json(const std::vector<listed_book>& books);

// Prints a list of books: the latest list when `page` is none, else a page of a listing.
exit_status print_books(command_context& context, const std::vector<listed_book>& books,
                        std::optional<std::int64_t> page);
// Prints a page of a listing or of search results; a page that came empty is a page of none.
exit_status print_listing(command_context& context, const fetched<listing_page>& listing,
                          const std::string& address);

// Writes `document` to standard output, UTF-8, and a line end.
void print_json(command_context& context, const json& document);

// Writes "folvanta: MESSAGE" on standard error and gives `status`.
exit_status report(command_context& context, std::string_view message, exit_status status);
// The same for a failed fetch of `address`.
exit_status report(command_context& context, const fetch_failure& failure,
                   const std::string& address);

}  // namespace folvanta
