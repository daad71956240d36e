// The Windows build has no SQLite, and so no library: its commands say so.
#include "commands/commands.h"
#include "commands/output.h"

namespace folvanta {
namespace {

exit_status no_library(command_context& context) {
  return report(context, "this build keeps no library (the Windows build has no SQLite)",
                exit_status::bad_usage);
}

}  // namespace

exit_status library_command(command_context& context) {
  return no_library(context);
}

exit_status forget_command(command_context& context) {
  return no_library(context);
}

exit_status updates_command(command_context& context) {
  return no_library(context);
}

exit_status update_command(command_context& context) {
  return no_library(context);
}

}  // namespace folvanta
