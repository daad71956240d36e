#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/get_link.h"
#include "commands/library_access.h"
#include "commands/output.h"
#include "commands/saves_side_by_side.h"
#include "text/ascii.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

// The LINK on a line of a batch file; nothing for a blank line or a comment.
std::optional<std::string> link_on(std::string_view line) {
  line = trim_ascii_blanks(line);
  if (line.empty() || line.front() == '#') return std::nullopt;
  return std::string(line);
}

}  // namespace

exit_status get_command(command_context& context) {
  const command_request& request = context.request;
  std::optional<library_store> library;
  if (request.skip_saved) {
    if (context.library_file.empty()) {
      return report(context,
                    "--skip-saved: the library is off (--no-library, FOLVANTA_LIBRARY= or "
                    "library = false)",
                    exit_status::bad_usage);
    }
    exit_status status = exit_status::success;
    library = open_library(context, status);
    if (!library) return status;
  }
  library_store* const held = library ? &*library : nullptr;
  if (request.words.size() == 1 && request.batch_file.empty()) {
    return print_single(context, get_one(context, held, request.words.front()));
  }
  // A batch: the words first, then the file, line by line; nothing is kept from one to the next.
  std::ifstream file;
  std::istream* lines = nullptr;
  if (request.batch_file == "-") {
    lines = &std::cin;
  } else if (!request.batch_file.empty()) {
    file.open(path_from_utf8(request.batch_file), std::ios::binary);
    if (!file) {
      return report(
          context,
          "--batch-file: '" + request.batch_file + "': cannot open: " + std::strerror(errno),
          exit_status::bad_usage);
    }
    lines = &file;
  }
  // Saves side by side join the pages' multi handle; a run without one saves one at a time.
  if (context.pace.jobs > 1 && context.transfers) {
    // Saves side by side are scheduled from the whole list, read first.
    std::vector<std::string> links = request.words;
    for (std::string line; lines && std::getline(*lines, line);) {
      if (auto link = link_on(line)) links.push_back(std::move(*link));
    }
    return get_side_by_side(context, held, links, context.pace.jobs, *context.transfers);
  }
  exit_status worst = exit_status::success;
  const auto get = [&](const std::string& link) {
    const link_outcome outcome = get_one(context, held, link);
    print_in_batch(context, link, outcome);
    if (outcome.failure) worst = worse_status(worst, outcome.failure->status);
    return worst != exit_status::interrupted;  // Ctrl+C ends the batch
  };
  for (const std::string& link : request.words) {
    if (!get(link)) return worst;
  }
  for (std::string line; lines && std::getline(*lines, line);) {
    if (const auto link = link_on(line); link && !get(*link)) return worst;
  }
  return worst;
}

}  // namespace folvanta
