/*
 * Turns a LINK into the download page it leads to, with one fetch for a download page's own link
 * and two for a book's. The inner function only returns what went wrong, so a caller can go on to
 * other links; the outer one also reports it and keeps just the status.
 */
#include "commands/download_source.h"

#include "commands/output.h"

namespace folvanta {
namespace {

link_failure failure_of(const fetch_failure& failure, const std::string& address) {
  return {kind_name(failure.kind), describe(failure, address), status_of(failure)};
}

}  // namespace

outcome<download_source, link_failure> find_download_source(command_context& context,
                                                            const std::string& link) {
  download_source source;
  std::string page_link = link;
  // A download page's link skips the book fetch, which leaves `source.book` empty.
  if (!context.site.is_download_page_link(link)) {
    const fetched<book_detail> book = context.site.book(link);
    if (!book) return failure_of(book.failure(), link);
    if (book->download_links.empty()) {
      return link_failure{"no_download_page", "the book has no download page: " + book->address,
                          exit_status::not_found};
    }
    page_link = book->download_links.front();
    source.book = *book;
  }
  fetched<download_page> page = context.site.downloads(page_link);
  // Names `page_link`, the address that failed, which may differ from the caller's link.
  if (!page) return failure_of(page.failure(), page_link);
  source.page = std::move(*page);
  return source;
}

outcome<download_source, exit_status> fetch_download_source(command_context& context,
                                                            const std::string& link) {
  auto source = find_download_source(context, link);
  if (!source) return report(context, source.failure().message, source.failure().status);
  // The local is given up here, so the page and book are moved out rather than copied.
  return std::move(*source);
}

}  // namespace folvanta
