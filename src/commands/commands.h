#pragma once
// The commands for scripts: each is a thin layer over one operation of the site model, prints its
// data on standard output and gives its exit status.
#include "commands/command_context.h"
#include "commands/exit_status.h"

namespace folvanta {

exit_status categories_command(command_context& context);
exit_status latest_command(command_context& context);
exit_status list_command(command_context& context);
exit_status search_command(command_context& context);
exit_status book_command(command_context& context);
exit_status downloads_command(command_context& context);
exit_status get_command(command_context& context);
exit_status library_command(command_context& context);
exit_status forget_command(command_context& context);
exit_status updates_command(command_context& context);
exit_status update_command(command_context& context);

// Has standard output flushed and checked as the program exits, whatever path it takes out of
// main: a write that failed (a full disk, a closed pipe) is one line on standard error and exit
// status 1, never a silent success with the output cut short. Called once, first thing in main.
void close_standard_output_at_exit();

}  // namespace folvanta
