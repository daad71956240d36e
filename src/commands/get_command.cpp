#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "commands/commands.h"
#include "commands/download_source.h"
#include "commands/output.h"
#include "console/text.h"
#include "download/progress.h"
#include "download/save_book.h"
#include "platform/terminal.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

// The status a failed save ends with: Ctrl+C, then a .part to resume, then what the server or the
// network did.
exit_status status_of(const save_failure& failure) {
  if (failure.kind == save_failure_kind::cancelled) return exit_status::interrupted;
  if (failure.resumable) return exit_status::resumable_part;
  switch (failure.kind) {
    case save_failure_kind::stalled:
    case save_failure_kind::no_response:
      return exit_status::unreachable;
    case save_failure_kind::http_status:
      return status_of(fetch_failure{failure_kind::http_status, failure.http_status, {}});
    case save_failure_kind::cancelled:
    case save_failure_kind::local_file:
    case save_failure_kind::refused_link:
      break;
  }
  return exit_status::failure;
}

// The progress line on standard error, when it is a terminal; nothing otherwise. The saved file's
// path is printed the moment it is in place, before an EPUB is made of it.
class error_stream_view : public download_observer {
 public:
  explicit error_stream_view(command_context& context) : context_(context) {}
  void started(std::string_view) override {}
  void progressed(const transfer_snapshot& snapshot) override { draw(snapshot); }
  void finished(const transfer_snapshot& snapshot) override {
    draw(snapshot);
    if (context_.err_is_terminal) context_.err << '\n' << std::flush;
  }
  void saved(const saved_file& file) override {
    if (!context_.request.json) context_.out << printable(utf8_of(file.path)) << '\n' << std::flush;
  }

 private:
  void draw(const transfer_snapshot& snapshot) {
    if (!context_.err_is_terminal) return;
    context_.err << '\r' << neutralise(progress_line(snapshot, platform::terminal_columns()))
                 << std::flush;
  }
  command_context& context_;
};

}  // namespace

exit_status get_command(command_context& context) {
  const auto source = fetch_download_source(context, context.request.words.at(0));
  if (!source) return source.failure();
  const auto& entries = source->page.entries;
  const auto entry_number = static_cast<std::uint64_t>(context.request.entry);
  if (entry_number >= entries.size()) {
    return report(context,
                  "no download entry " + std::to_string(entry_number) + " on " +
                      source->page.requested_address,
                  exit_status::not_found);
  }
  const download_entry& entry = entries[entry_number];
  if (entry.kind != download_entry::link_kind::web) {
    return report(context,
                  "download entry " + std::to_string(entry_number) +
                      " has no http or https link: " + entry.link,
                  exit_status::failure);
  }
  error_stream_view view(context);
  const book_save saved = save_book(
      {.reach = context.reach, .download_dir = context.download_dir, .epub = context.epub},
      source->page, entry, source->book ? &*source->book : nullptr, view);
  if (!saved.file.ok()) {
    return report(context, saved.line(), status_of(saved.file.failure()));
  }
  const std::optional<book_epub>& epub = saved.epub;
  const bool epub_made = epub && epub->made();
  if (context.request.json) {
    const saved_file& file = saved.file.saved();
    json document = {
        {"path", printable(utf8_of(file.path))}, {"bytes", file.size}, {"resumed", file.resumed}};
    if (context.epub) {
      document["epub"] = epub_made ? json(printable(utf8_of(epub->path))) : json(nullptr);
    }
    print_json(context, document);
  } else if (epub_made) {
    context.out << printable(utf8_of(epub->path)) << '\n';
  }
  // The saved file stays; the failed EPUB is said in the menus' words.
  if (!saved.ok()) return report(context, saved.line(), exit_status::failure);
  return exit_status::success;
}

}  // namespace folvanta
