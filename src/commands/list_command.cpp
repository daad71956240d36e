#include <optional>
#include <string>

#include "commands/commands.h"
#include "commands/output.h"

namespace folvanta {
namespace {

// A CATEGORY of ASCII digits alone is a number as the menus show it; anything else a more link.
bool is_category_number(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The category's more link, or why there is none (after its error line).
std::optional<std::string> more_link_of(command_context& context, const std::string& number,
                                        exit_status& status) {
  const fetched<std::vector<category>> categories = context.site.categories();
  if (!categories) {
    status = report(context, categories.failure(), "the home page");
    return std::nullopt;
  }
  const std::size_t index = number.size() > 9 ? categories->size() : std::stoul(number);
  if (index >= categories->size()) {
    status = report(context, "no category " + number, exit_status::not_found);
    return std::nullopt;
  }
  const category& chosen = (*categories)[index];
  if (chosen.more_links.empty()) {
    status = report(context, "category " + number + " has no more link", exit_status::not_found);
    return std::nullopt;
  }
  return chosen.more_links.front();
}

}  // namespace

exit_status list_command(command_context& context) {
  const std::string& wanted = context.request.words.at(0);
  std::string more_link = wanted;
  if (is_category_number(wanted)) {
    exit_status status = exit_status::success;
    const std::optional<std::string> found = more_link_of(context, wanted, status);
    if (!found) return status;
    more_link = *found;
  }
  const std::int64_t page = context.request.page;
  if (context.site.is_latest_more_link(more_link)) {
    // The latest list has no pages, as "m" in the category menu shows it.
    if (page != 1) {
      return report(context, "--page: the latest list has one page only", exit_status::bad_usage);
    }
    const fetched<std::vector<listed_book>> books = context.site.latest();
    if (!books) return report(context, books.failure(), "the latest list");
    return print_books(context, *books, std::nullopt);
  }
  return print_listing(context, context.site.category_listing(more_link, page), more_link);
}

}  // namespace folvanta
