/*
 * Finds the handler for the requested command by comparing its name with each table entry in turn,
 * then returns that handler's exit status. Names must match exactly; one without an entry is
 * reported as bad usage.
 */
#include <string_view>

#include "commands/commands.h"
#include "commands/output.h"

namespace folvanta {
namespace {

// The name is a view, so it must refer to text that outlives the table, as string literals do.
struct command_entry {
  std::string_view name;
  exit_status (*run)(command_context&);
};

// Adding a command: one line here, beside its line in the command line's table.
constexpr command_entry command_table[] = {
    {"categories", categories_command},
    {"latest", latest_command},
    {"list", list_command},
    {"search", search_command},
    {"book", book_command},
    {"downloads", downloads_command},
    {"get", get_command},
    {"library", library_command},
    {"forget", forget_command},
    {"updates", updates_command},
};

}  // namespace

exit_status run_command(command_context& context) {
  for (const command_entry& entry : command_table) {
    if (entry.name == context.request.name) return entry.run(context);
  }
  return report(context, "unknown command '" + context.request.name + "'", exit_status::bad_usage);
}

}  // namespace folvanta
