/*
 * Takes one LINK from its address to its printed result. plan_link either settles the LINK at once
 * (skipped, failed, cancelled) or yields a plan; get_one feeds that plan to save_book, and
 * outcome_of condenses the save into a link_outcome for the print functions. An outcome without a
 * file or a skipped record must carry a failure, because print_single reads it unchecked. Pauses
 * between requests are taken here, before the site is asked about a held book and before a file is
 * downloaded.
 */
#include "commands/get_link.h"

#include <filesystem>

#include "commands/file_changes.h"
#include "commands/library_access.h"
#include "commands/output.h"
#include "commands/save_view.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

// The outcome of a pause that was broken off: before_request returns false, and the LINK ends with
// 130 without sending the request that was due.
link_failure cancelled() {
  return {"cancelled", "cancelled (Ctrl+C)", exit_status::interrupted};
}

// With --skip-saved: the library's record of LINK's book when its file is still where it was
// saved and the site says it is unchanged; nothing when the LINK is to be saved. A check that
// cannot be made is said, and the LINK saved all the same.
outcome<std::optional<book_record>, link_failure> held_unchanged(command_context& context,
                                                                 library_store& library,
                                                                 const std::string& link) {
  // The result has two layers: the outer one says whether the lookup worked, the inner optional
  // whether a record was found. A failed lookup is reported, but its status is dropped, so it does
  // not fail the LINK.
  library_result<std::optional<book_record>> found = find_by_link(context, library, link);
  if (!found) {
    report(context, printable(found.failure().message), exit_status::failure);
    return std::optional<book_record>();
  }
  std::error_code error;
  // The error_code overload does not throw, so a path that cannot be examined counts as a missing
  // file. Testing the disk first also spares a request to the site for a book that must be saved
  // anyway.
  if (!*found || !std::filesystem::is_regular_file(path_from_utf8((*found)->path), error)) {
    return std::optional<book_record>();
  }
  if (context.spacing && !context.spacing->before_request()) return cancelled();
  exit_status status = exit_status::success;
  // One book goes in, so front() is its answer.
  const bool changed = changed_books(context, {**found}, status).front();
  if (status == exit_status::interrupted) return cancelled();
  // changed_books counts a book it could not check as not changed, so the status has to be tested
  // as well; going by `changed` alone would skip a book nobody verified.
  if (changed || status != exit_status::success) return std::optional<book_record>();
  return std::move(*found);
}

}  // namespace

std::variant<link_outcome, save_plan> plan_link(command_context& context, library_store* library,
                                                const std::string& link) {
  if (library) {
    // The library is asked before any page is fetched, so an unchanged book costs no page requests
    // here.
    auto held = held_unchanged(context, *library, link);
    if (!held) return link_outcome{.failure = held.failure()};
    if (*held) return link_outcome{.skipped = std::move(*held)};
  }
  auto source = find_download_source(context, link);
  if (!source) return link_outcome{.failure = source.failure()};
  const auto& entries = source->page.entries;
  const auto entry_number = static_cast<std::uint64_t>(context.request.entry);
  // Entries count from zero: on a page with two, 0 and 1 pass and 2 gives not_found. The test must
  // come before the indexing below, which has no bounds check.
  if (entry_number >= entries.size()) {
    return link_outcome{.failure =
                            link_failure{"no_entry",
                                         "no download entry " + std::to_string(entry_number) +
                                             " on " + source->page.requested_address,
                                         exit_status::not_found}};
  }
  const download_entry& entry = entries[entry_number];
  // Rejected before the pause, so an entry that cannot be downloaded costs no waiting.
  if (entry.kind != download_entry::link_kind::web) {
    return link_outcome{.failure = link_failure{"not_web",
                                                "download entry " + std::to_string(entry_number) +
                                                    " has no http or https link: " + entry.link,
                                                exit_status::failure}};
  }
  // This pause belongs to the file's own request, which the caller starts from the plan. get_one
  // therefore goes straight on to save_book without pausing again.
  if (context.spacing && !context.spacing->before_request()) {
    return link_outcome{.failure = cancelled()};
  }
  // The plan keeps an index rather than a pointer to the entry, so it stays valid when the plan
  // itself is moved.
  return save_plan{std::move(*source), static_cast<std::size_t>(entry_number)};
}

// `covers` points into the context, so the settings must not outlive it.
save_settings save_settings_for(command_context& context) {
  return {.reach = context.reach,
          .download_dir = context.download_dir,
          .epub = context.epub,
          .epub_chinese = context.epub_chinese,
          .epub_rar_7z = context.epub_rar_7z,
          .covers = &context.site,
          .retry = context.pace.retry,
          .limit_rate = context.pace.limit_rate,
          .library_file = context.library_file};
}

// Three results are possible: no file and a failure, a file alone, or a file together with a
// failure when the EPUB went wrong. A record the library could not write and a missing cover are
// warnings and leave the outcome as it is.
link_outcome outcome_of(command_context& context, const book_save& saved) {
  if (!saved.not_recorded.empty()) {
    context.err << "folvanta: the library could not record the save: "
                << printable(saved.not_recorded) << '\n';
  }
  if (!saved.file.ok()) {
    const save_failure& failure = saved.file.failure();
    // No file is set here, which is how print_single knows there is nothing to show but the error.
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

link_outcome get_one(command_context& context, library_store* library, const std::string& link) {
  auto planned = plan_link(context, library, link);
  if (auto* outcome = std::get_if<link_outcome>(&planned)) return std::move(*outcome);
  // `plan` refers into `planned`, and the page, entry and book passed on refer into the plan, so
  // `planned` has to live until save_book returns.
  const save_plan& plan = std::get<save_plan>(planned);
  command_save_view view(context, !context.request.json);
  return outcome_of(context, save_book(save_settings_for(context), plan.source.page, plan.entry(),
                                       plan.book(), view));
}

namespace {

// A skipped LINK shows the EPUB named in its record; otherwise the path appears only if this run
// made one, and a failed or untried EPUB is null.
json epub_json(const link_outcome& outcome) {
  if (outcome.skipped) return optional_text(outcome.skipped->epub);
  const bool made = outcome.epub && outcome.epub->made();
  return made ? json(printable(utf8_of(outcome.epub->path))) : json(nullptr);
}

json path_json(const link_outcome& outcome) {
  if (outcome.skipped) return printable(outcome.skipped->path);
  return outcome.file ? json(printable(utf8_of(outcome.file->path))) : json(nullptr);
}

// Like path_json, this takes the record's value for a skipped LINK, the new file's for a saved
// one, and null when there is neither.
json bytes_json(const link_outcome& outcome) {
  if (outcome.skipped) return outcome.skipped->bytes;
  return outcome.file ? json(outcome.file->size) : json(nullptr);
}

// A skipped LINK's human line: the file the library holds.
constexpr std::string_view skipped_words = "skipped, unchanged since saved: ";

}  // namespace

exit_status print_single(command_context& context, const link_outcome& outcome) {
  if (!outcome.file && !outcome.skipped) {
    return report(context, outcome.failure->message, outcome.failure->status);
  }
  if (context.request.json) {
    json document = {{"path", path_json(outcome)},
                     {"bytes", bytes_json(outcome)},
                     {"resumed", outcome.file && outcome.file->resumed}};
    // The "epub" and "skipped" keys appear only when their option is on, so a reader of the JSON
    // must not expect them in every document.
    if (context.epub) document["epub"] = epub_json(outcome);
    if (context.request.skip_saved) document["skipped"] = outcome.skipped.has_value();
    print_json(context, document);
  } else if (outcome.skipped) {
    context.out << skipped_words << printable(outcome.skipped->path) << '\n';
  } else if (outcome.epub && outcome.epub->made()) {
    context.out << printable(utf8_of(outcome.epub->path)) << '\n';
  }
  // Reached with a file in hand: a failed EPUB still prints the saved file's JSON above, then its
  // error line, and decides the status.
  if (outcome.failure) return report(context, outcome.failure->message, outcome.failure->status);
  return exit_status::success;
}

void print_in_batch(command_context& context, const std::string& link, const link_outcome& outcome,
                    bool path_printed) {
  if (!context.request.json) {
    if (!path_printed && outcome.file) {
      context.out << printable(utf8_of(outcome.file->path)) << '\n';
    }
    // The returned status is dropped; a batch caller reads outcome.failure to learn it.
    print_single(context, outcome);
    context.out << std::flush;
    return;
  }
  if (outcome.failure) context.err << "folvanta: " << printable(outcome.failure->message) << '\n';
  // Failure is tested first, so a saved file whose EPUB failed is "failed" and still has its path
  // and bytes.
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
  // An indent of -1 keeps the object on one line, and line breaks inside strings are escaped, so
  // one line is one LINK. `replace` substitutes invalid UTF-8 where the default handler would
  // throw. The flush lets a reader follow the batch as it runs.
  context.out << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
}

}  // namespace folvanta
