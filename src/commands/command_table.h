#pragma once
// The program's commands, in one table that both the command line and the entry point read.
// Adding a command: its file under src/commands/, and one row in command_table.cpp.
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "commands/command_context.h"
#include "commands/exit_status.h"
#include "settings/run_settings.h"

namespace folvanta {

// One command: how the command line names it, and what runs it. A command that reads the site
// through the site model gets a context the entry point makes for it; one that works alone (the
// check, the converter) gets the run's settings.
struct command_entry {
  command_syntax syntax;
  exit_status (*on_site)(command_context&) = nullptr;
  exit_status (*alone)(const run_settings&, std::ostream& out, std::ostream& err) = nullptr;
};

// Every command, in the order --help lists them.
std::span<const command_entry> command_table();
// Their syntaxes, for the command line.
std::vector<command_syntax> command_syntaxes();
// The command of that name; none when there is none.
const command_entry* find_command(std::string_view name);

// Runs the command on the site model that `context.request` names; bad usage for any other name.
exit_status run_command(command_context& context);

}  // namespace folvanta
