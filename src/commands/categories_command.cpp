/*
 * Lists the home page's categories with their books, as indented text or as JSON.
 * categories_command returns early when the fetch fails or yields no category, then hands the
 * whole list to print_human or categories_json. Both number the categories from 0 in page order,
 * so a number means the same category in either form.
 */
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/output.h"

namespace folvanta {
namespace {

void print_human(command_context& context, const std::vector<category>& categories) {
  for (std::size_t n = 0; n < categories.size(); ++n) {
    const category& shown = categories[n];
    // Just the first of the links is shown, here and in the JSON; a category without one gets the
    // placeholder.
    std::string more =
        shown.more_links.empty() ? std::string(no_link) : printable(shown.more_links.front());
    // The mark is added to whatever stands there, the placeholder included.
    if (shown.more_is_latest) more += " (latest)";
    print_rows(context, {{std::to_string(n), printable(shown.title), more}});
    print_book_lines(context, shown.books, 4);
  }
}

json categories_json(const std::vector<category>& categories) {
  json list = json::array();
  for (std::size_t n = 0; n < categories.size(); ++n) {
    const category& shown = categories[n];
    list.push_back({{"number", n},
                    {"title", printable(shown.title)},
                    {"more", shown.more_links.empty() ? json(nullptr)
                                                      : json(printable(shown.more_links.front()))},
                    {"latest", shown.more_is_latest},
                    {"books", books_json(shown.books)}});
  }
  return list;
}

}  // namespace

exit_status categories_command(command_context& context) {
  const fetched<std::vector<category>> categories = context.site.categories();
  if (!categories) return report(context, categories.failure(), "the home page");
  // A home page with no category title is one whose layout no longer matches.
  if (categories->empty()) {
    return report(context, "the home page holds no category", exit_status::layout_mismatch);
  }
  if (context.request.json) {
    // The list is wrapped in an object, so the top level is {"categories": [...]} and not a bare
    // array.
    print_json(context, {{"categories", categories_json(*categories)}});
  } else {
    print_human(context, *categories);
  }
  return exit_status::success;
}

}  // namespace folvanta
