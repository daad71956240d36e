/*
 * Prints the entries of one download page, as aligned rows or as JSON. The page comes from
 * fetch_download_source; both printers pass an entry's link through web_link, so they agree on
 * which entries have one.
 */
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/download_source.h"
#include "commands/output.h"
#include "text/list_form.h"

namespace folvanta {
namespace {

// An entry's link as the hand-off takes it; empty when it has none a browser would take.
const std::string& web_link(const download_entry& entry) {
  // Static because the function returns a reference: a local empty string would be gone before the
  // caller read it.
  static const std::string none;
  return entry.kind == download_entry::link_kind::web ? entry.address : none;
}

void print_human(command_context& context, const download_page& page) {
  std::vector<std::vector<std::string>> rows;
  for (std::size_t n = 0; n < page.entries.size(); ++n) {
    const download_entry& entry = page.entries[n];
    // The first column is the entry's position counted from 0, so the third entry shows as 2.
    rows.push_back(
        {std::to_string(n), printable(list_form(entry.label)),
         web_link(entry).empty() ? std::string(no_link) : fetched_form(web_link(entry))});
  }
  print_rows(context, rows);
}

json downloads_json(const download_page& page) {
  json entries = json::array();
  for (const download_entry& entry : page.entries) {
    json label = json::array();
    for (const std::string& piece : entry.label) label.push_back(printable(piece));
    // An entry without a web link stays in the list with a null link, so positions match the rows
    // of the other form.
    entries.push_back(
        {{"label", label},
         {"link", web_link(entry).empty() ? json(nullptr) : json(fetched_form(web_link(entry)))}});
  }
  return {{"link", fetched_form(page.requested_address)}, {"entries", entries}};
}

}  // namespace

exit_status downloads_command(command_context& context) {
  const auto source = fetch_download_source(context, context.request.words.at(0));
  // The error line is already written by now; only the status is passed on.
  if (!source) return source.failure();
  if (context.request.json) {
    print_json(context, downloads_json(source->page));
  } else {
    print_human(context, source->page);
  }
  return exit_status::success;
}

}  // namespace folvanta
