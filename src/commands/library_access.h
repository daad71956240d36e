#pragma once
// What the library's commands share: opening the library, and finding the books a command names.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_context.h"
#include "commands/exit_status.h"
#include "library/library_store.h"

namespace folvanta {

// The library, or nothing after its error line, with the status in `status`: bad usage when the
// library is off, a failure when its file cannot be opened.
std::optional<library_store> open_library(command_context& context, exit_status& status);

// Every book of the library, in the order of their ids. A library that cannot list them is
// reported, and `status` becomes a failure.
std::vector<book_record> every_book(command_context& context, library_store& library,
                                    exit_status& status);

// The books that `words` name, each by its id or by a link of its (relative links are taken on the
// site), each once, in the order named. A word that names none is reported, and `status` becomes
// not found; the others are still given.
std::vector<book_record> named_books(command_context& context, library_store& library,
                                     const std::vector<std::string>& words, exit_status& status);

// The book with `link` as its link, download page or file link; a relative link is taken on the
// site. Nothing when the library holds none.
library_result<std::optional<book_record>> find_by_link(command_context& context,
                                                        library_store& library,
                                                        const std::string& link);

// A file's size as the lists show it: "4.21 MB", "860 KB", "12 B".
std::string size_text(std::int64_t bytes);

}  // namespace folvanta
