#include "commands/download_source.h"

#include "commands/output.h"

namespace folvanta {

outcome<download_source, exit_status> fetch_download_source(command_context& context,
                                                            const std::string& link) {
  download_source source;
  std::string page_link = link;
  if (!context.site.is_download_page_link(link)) {
    const fetched<book_detail> book = context.site.book(link);
    if (!book) {
      return report(context, book.failure(), link);
    }
    if (book->download_links.empty()) {
      return report(context, "the book has no download page: " + book->address,
                    exit_status::not_found);
    }
    page_link = book->download_links.front();
    source.book = *book;
  }
  fetched<download_page> page = context.site.downloads(page_link);
  if (!page) {
    return report(context, page.failure(), page_link);
  }
  source.page = std::move(*page);
  return source;
}

}  // namespace folvanta
