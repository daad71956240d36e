#pragma once

#include <vector>

#include "commands/command_context.h"
#include "commands/exit_status.h"
#include "library/book_record.h"

namespace folvanta {

// Whether each book's file changed on the site since it was saved, asked as `updates` asks: with
// its validators, never its bytes. A book that could not be checked is reported, counts as not
// changed, and makes `status` worse.
std::vector<bool> changed_books(command_context& context, const std::vector<book_record>& books,
                                exit_status& status);

}  // namespace folvanta
