#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "commands/commands.h"
#include "commands/download_source.h"
#include "commands/file_changes.h"
#include "commands/library_access.h"
#include "commands/output.h"
#include "commands/save_view.h"
#include "download/save_book.h"
#include "text/ascii.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

// What became of one LINK: the file when it was saved, its EPUB when one was tried, and why the
// LINK failed when it did (with the file saved, the EPUB did); or the library's record when the
// LINK was skipped.
struct link_outcome {
  std::optional<saved_file> file{};
  std::optional<book_epub> epub{};
  std::optional<link_failure> failure{};
  std::optional<book_record> skipped{};
};

link_failure cancelled() {
  return {"cancelled", "cancelled (Ctrl+C)", exit_status::interrupted};
}

// With --skip-saved: the library's record of LINK's book when its file is still where it was
// saved and the site says it is unchanged; nothing when the LINK is to be saved. A check that
// cannot be made is said, and the LINK saved all the same.
outcome<std::optional<book_record>, link_failure> held_unchanged(command_context& context,
                                                                 library_store& library,
                                                                 const std::string& link) {
  library_result<std::optional<book_record>> found = find_by_link(context, library, link);
  if (!found) {
    report(context, printable(found.failure().message), exit_status::failure);
    return std::optional<book_record>();
  }
  std::error_code error;
  if (!*found || !std::filesystem::is_regular_file(path_from_utf8((*found)->path), error)) {
    return std::optional<book_record>();
  }
  if (context.spacing && !context.spacing->before_request()) return cancelled();
  exit_status status = exit_status::success;
  const bool changed = changed_books(context, {**found}, status).front();
  if (status == exit_status::interrupted) return cancelled();
  if (changed || status != exit_status::success) return std::optional<book_record>();
  return std::move(*found);
}

// Saves LINK's entry as a single get does; writes only the save's own lines. With `library`
// (--skip-saved) a book it holds unchanged is skipped.
link_outcome get_one(command_context& context, library_store* library, const std::string& link) {
  if (library) {
    auto held = held_unchanged(context, *library, link);
    if (!held) return {.failure = held.failure()};
    if (*held) return {.skipped = std::move(*held)};
  }
  const auto source = find_download_source(context, link);
  if (!source) return {.failure = source.failure()};
  const auto& entries = source->page.entries;
  const auto entry_number = static_cast<std::uint64_t>(context.request.entry);
  if (entry_number >= entries.size()) {
    return {.failure = link_failure{"no_entry",
                                    "no download entry " + std::to_string(entry_number) + " on " +
                                        source->page.requested_address,
                                    exit_status::not_found}};
  }
  const download_entry& entry = entries[entry_number];
  if (entry.kind != download_entry::link_kind::web) {
    return {.failure = link_failure{"not_web",
                                    "download entry " + std::to_string(entry_number) +
                                        " has no http or https link: " + entry.link,
                                    exit_status::failure}};
  }
  if (context.spacing && !context.spacing->before_request()) return {.failure = cancelled()};
  command_save_view view(context, !context.request.json);
  const book_save saved =
      save_book({.reach = context.reach,
                 .download_dir = context.download_dir,
                 .epub = context.epub,
                 .epub_chinese = context.epub_chinese,
                 .epub_rar_7z = context.epub_rar_7z,
                 .covers = &context.site,
                 .retry = context.pace.retry,
                 .limit_rate = context.pace.limit_rate,
                 .library_file = context.library_file},
                source->page, entry, source->book ? &*source->book : nullptr, view);
  if (!saved.not_recorded.empty()) {
    context.err << "folvanta: the library could not record the save: "
                << printable(saved.not_recorded) << '\n';
  }
  if (!saved.file.ok()) {
    const save_failure& failure = saved.file.failure();
    return {.failure = link_failure{kind_name(failure.kind), saved.line(), status_of(failure)}};
  }
  if (saved.epub && saved.epub->made() && !saved.epub->no_cover.empty()) {
    context.err << "folvanta: EPUB 无封面: " << printable(saved.epub->no_cover) << '\n';
  }
  link_outcome outcome{.file = saved.file.saved(), .epub = saved.epub};
  // The saved file stays; the failed EPUB is said in the menus' words.
  if (!saved.ok()) outcome.failure = link_failure{"epub", saved.line(), exit_status::failure};
  return outcome;
}

json epub_json(const link_outcome& outcome) {
  if (outcome.skipped) return optional_text(outcome.skipped->epub);
  const bool made = outcome.epub && outcome.epub->made();
  return made ? json(printable(utf8_of(outcome.epub->path))) : json(nullptr);
}

json path_json(const link_outcome& outcome) {
  if (outcome.skipped) return printable(outcome.skipped->path);
  return outcome.file ? json(printable(utf8_of(outcome.file->path))) : json(nullptr);
}

json bytes_json(const link_outcome& outcome) {
  if (outcome.skipped) return outcome.skipped->bytes;
  return outcome.file ? json(outcome.file->size) : json(nullptr);
}

// A skipped LINK's human line: the file the library holds.
constexpr std::string_view skipped_words = "skipped, unchanged since saved: ";

// One LINK alone, as get has always printed it; with --skip-saved, the document says whether it
// was skipped.
exit_status print_single(command_context& context, const link_outcome& outcome) {
  if (!outcome.file && !outcome.skipped) {
    return report(context, outcome.failure->message, outcome.failure->status);
  }
  if (context.request.json) {
    json document = {{"path", path_json(outcome)},
                     {"bytes", bytes_json(outcome)},
                     {"resumed", outcome.file && outcome.file->resumed}};
    if (context.epub) document["epub"] = epub_json(outcome);
    if (context.request.skip_saved) document["skipped"] = outcome.skipped.has_value();
    print_json(context, document);
  } else if (outcome.skipped) {
    context.out << skipped_words << printable(outcome.skipped->path) << '\n';
  } else if (outcome.epub && outcome.epub->made()) {
    context.out << printable(utf8_of(outcome.epub->path)) << '\n';
  }
  if (outcome.failure) return report(context, outcome.failure->message, outcome.failure->status);
  return exit_status::success;
}

// One LINK of many: the human lines as print_single, or one JSON object on a line.
void print_in_batch(command_context& context, const std::string& link,
                    const link_outcome& outcome) {
  if (!context.request.json) {
    print_single(context, outcome);
    context.out << std::flush;
    return;
  }
  if (outcome.failure) context.err << "folvanta: " << printable(outcome.failure->message) << '\n';
  json line = {{"link", printable(link)},
               {"status", outcome.failure   ? "failed"
                          : outcome.skipped ? "skipped"
                                            : "saved"},
               {"path", path_json(outcome)},
               {"bytes", bytes_json(outcome)},
               {"resumed", outcome.file && outcome.file->resumed}};
  if (context.epub) line["epub"] = epub_json(outcome);
  line["error"] = outcome.failure ? json{{"kind", outcome.failure->kind},
                                         {"message", printable(outcome.failure->message)},
                                         {"exit", static_cast<int>(outcome.failure->status)}}
                                  : json(nullptr);
  context.out << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
}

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
