/*
 * Reduces a page fetch to plain strings for tests; the failure line comes from running
 * report_failure on a console over in-memory streams, so it is the program's own wording.
 */
#include "support/fetch_outcome.h"

#include <sstream>

#include "menus/screens.h"

namespace folvanta::testing {

std::optional<std::string> text_of(const fetched<fetched_page>& page) {
  if (!page) return std::nullopt;
  return page->text;
}

std::optional<std::string> text_of(const fetched<fetched_page>& page, std::ostream& failure_lines) {
  failure_lines << failure_line_of(page);
  return text_of(page);
}

std::string failure_line_of(const fetched<fetched_page>& page) {
  if (page) return {};
  std::istringstream in;
  std::ostringstream out;
  console io(in, out, false);
  report_failure(io, page.failure());
  return out.str();
}

}  // namespace folvanta::testing
