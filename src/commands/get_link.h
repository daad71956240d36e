#pragma once
// One LINK of get, in the steps that a batch of saves side by side takes apart: what the LINK
// leads to, the save, what the save came to, and the lines that say so.
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "commands/command_context.h"
#include "commands/download_source.h"
#include "download/save_book.h"
#include "library/library_store.h"

namespace folvanta {

// What became of one LINK: the file when it was saved, its EPUB when one was tried, and why the
// LINK failed when it did (with the file saved, the EPUB did); or the library's record when the
// LINK was skipped.
struct link_outcome {
  std::optional<saved_file> file{};
  std::optional<book_epub> epub{};
  std::optional<link_failure> failure{};
  std::optional<book_record> skipped{};
};

// What a LINK leads to when there is a file to save: the download page, and which of its entries.
struct save_plan {
  download_source source;
  std::size_t entry_number = 0;

  const download_entry& entry() const { return source.page.entries[entry_number]; }
  const book_detail* book() const { return source.book ? &*source.book : nullptr; }
};

// What LINK leads to: the entry to save, or already its outcome (skipped with `library`, from
// --skip-saved; failed). Fetches the pages it needs, after the pause between requests; writes only
// what a check it could not make was.
std::variant<link_outcome, save_plan> plan_link(command_context& context, library_store* library,
                                                const std::string& link);

// How the command's saves are made, from its settings.
save_settings save_settings_for(command_context& context);

// What a finished save comes to; what the library could not record and a cover that did not come
// are said on standard error.
link_outcome outcome_of(command_context& context, const book_save& saved);

// LINK's entry saved as a single get saves it, with the save's own lines (the progress line on a
// terminal, the path when saved); with `library` (--skip-saved) a book it holds unchanged is
// skipped.
link_outcome get_one(command_context& context, library_store* library, const std::string& link);

// One LINK alone, as get has always printed it; with --skip-saved, the document says whether it
// was skipped. The status the command ends with.
exit_status print_single(command_context& context, const link_outcome& outcome);

// One LINK of many: the human lines as print_single (first the saved file's path, unless it was
// printed the moment the file was in place), or one JSON object on a line.
void print_in_batch(command_context& context, const std::string& link, const link_outcome& outcome,
                    bool path_printed = true);

}  // namespace folvanta
