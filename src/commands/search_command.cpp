/*
 * Joins the request's words with single spaces into one keyword, searches the site for it and
 * prints the asked-for page of results as a listing.
 */
#include <string>

#include "commands/commands.h"
#include "commands/output.h"

namespace folvanta {

exit_status search_command(command_context& context) {
  std::string keyword;
  for (const std::string& word : context.request.words) {
    if (!keyword.empty()) keyword += ' ';
    keyword += word;
  }
  const std::int64_t page = context.request.page;
  return print_listing(context, context.site.search(keyword, page),
                       "the search for '" + keyword + "'");
}

}  // namespace folvanta
