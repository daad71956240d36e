/*
 * Fetches the site's latest list and prints it, or reports the failed fetch and returns the status
 * that report gives.
 */
#include "commands/commands.h"
#include "commands/output.h"

namespace folvanta {

exit_status latest_command(command_context& context) {
  const fetched<std::vector<listed_book>> books = context.site.latest();
  if (!books) return report(context, books.failure(), "the latest list");
  return print_books(context, *books, std::nullopt);
}

}  // namespace folvanta
