#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "commands/commands.h"
#include "commands/download_source.h"
#include "commands/output.h"
#include "commands/save_view.h"
#include "download/save_book.h"
#include "text/utf8_path.h"

namespace folvanta {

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
  command_save_view view(context, !context.request.json);
  const book_save saved =
      save_book({.reach = context.reach,
                 .download_dir = context.download_dir,
                 .epub = context.epub,
                 .library_file = context.library_file},
                source->page, entry, source->book ? &*source->book : nullptr, view);
  if (!saved.not_recorded.empty()) {
    context.err << "folvanta: the library could not record the save: "
                << printable(saved.not_recorded) << '\n';
  }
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
