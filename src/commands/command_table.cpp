/*
 * Ties a command's name and argument shape to the function that runs it, in one constant table
 * that the functions below read. The command line takes copies of the syntaxes, while a lookup by
 * name gives a pointer to the row itself. A command that needs the site model is run through
 * run_command with a ready context; the two that work alone are called through their row's other
 * function pointer. Nothing here changes after start-up, so calls may come in any order.
 */
#include "commands/command_table.h"

#include "commands/check_command.h"
#include "commands/commands.h"
#include "commands/epub_command.h"
#include "commands/output.h"

namespace folvanta {
namespace {

// Adapts the converter to the signature of `alone`: it needs only the command's words, not the
// other settings. Its plain int (0, 1, 2 or 130) becomes an exit_status by a cast, with no mapping
// between the two.
exit_status convert_to_epub(const run_settings& settings, std::ostream& out, std::ostream& err) {
  return static_cast<exit_status>(run_epub_command(settings.command.words, out, err));
}

// A row sets exactly one of `on_site` and `alone`; the other stays null, and run_command relies on
// that to refuse check and epub. Names must differ, since find_command stops at the first match
// and a second row of the same name would never run. Designated initializers have to follow the
// order in which the fields are declared.
const command_entry table[] = {
    {.syntax = {.name = "check",
                .summary = "fetch one page of each kind and say which layout\n"
                           "key no longer finds anything",
                .json = false,
                .page_folders = true},
     .alone = run_check},
    {.syntax = {.name = "categories",
                .summary = "print the home page's categories with their books"},
     .on_site = categories_command},
    {.syntax = {.name = "latest", .summary = "print the latest list"}, .on_site = latest_command},
    {.syntax = {.name = "list",
                .summary = "print a page of a category's listing",
                .argument = "CATEGORY",
                .argument_help = "the category's number, as the menus show it,\nor its more link",
                .paged = true},
     .on_site = list_command},
    {.syntax = {.name = "search",
                .summary = "print a page of the title search's results",
                .argument = "WORDS",
                .argument_help = "the title's words, joined by one blank",
                .many_words = true,
                .paged = true},
     .on_site = search_command},
    {.syntax = {.name = "book",
                .summary = "print a book's title, size, description and\ndownload-page link",
                .argument = "LINK",
                .argument_help = "the book's link, relative or absolute"},
     .on_site = book_command},
    {.syntax = {.name = "downloads",
                .summary = "print the entries of a book's download page",
                .argument = "LINK",
                .argument_help = "the book's link or its download page's"},
     .on_site = downloads_command},
    {.syntax = {.name = "get",
                .summary = "save a download entry's file, as the menus do;\n"
                           "of each LINK given, in order",
                .argument = "LINK",
                .argument_help = "the book's link or its download page's; one or\n"
                                 "more",
                .many_words = true,
                .entry = true,
                .batch = true},
     .on_site = get_command},
    {.syntax = {.name = "library",
                .summary =
                    "print the library of saved books: id, title,\nchapters, size, date, path"},
     .on_site = library_command},
    {.syntax = {.name = "forget",
                .summary = "remove books from the library (never their files)",
                .argument = "ID|LINK",
                .argument_help = "a book's id in the library, or its link",
                .many_words = true},
     .on_site = forget_command},
    {.syntax = {.name = "updates",
                .summary =
                    "print the saved books whose file changed on the\nsite since it was saved",
                .argument = "ID|LINK",
                .argument_help = "books' ids or links; none for every book",
                .many_words = true,
                .optional_argument = true},
     .on_site = updates_command},
    {.syntax = {.name = "update",
                .summary = "save the site's current file of saved books, with\n"
                           "the guards against losing chapters",
                .argument = "ID|LINK",
                .argument_help = "books' ids or links (or --all)",
                .many_words = true,
                .optional_argument = true,
                .updating = true},
     .on_site = update_command},
    {.syntax = {.name = "epub",
                .summary = "convert a TXT book, or an archive holding one, to\n"
                           "EPUB (see 'folvanta epub --help')",
                .json = false,
                .own_arguments = true},
     .alone = convert_to_epub},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run and copies nothing.
std::span<const command_entry> command_table() {
  return table;
}

// Copies the syntaxes out in table order, leaving the function pointers behind; changing the
// result doesn't touch the table.
std::vector<command_syntax> command_syntaxes() {
  std::vector<command_syntax> syntaxes;
  for (const command_entry& entry : table) syntaxes.push_back(entry.syntax);
  return syntaxes;
}

// Compares whole names with case, so "Book" or "boo" finds nothing. The pointer leads into the
// static table: it stays valid, and the caller doesn't own it.
const command_entry* find_command(std::string_view name) {
  for (const command_entry& entry : table) {
    if (entry.syntax.name == name) return &entry;
  }
  return nullptr;
}

exit_status run_command(command_context& context) {
  const command_entry* entry = find_command(context.request.name);
  // A null `on_site` means the command works alone. "check" is therefore in the table, yet gets
  // the same answer here as a name that isn't, instead of a call through a null pointer.
  if (entry == nullptr || entry->on_site == nullptr) {
    return report(context, "unknown command '" + context.request.name + "'",
                  exit_status::bad_usage);
  }
  return entry->on_site(context);
}

}  // namespace folvanta
