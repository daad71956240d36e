#include "commands/download_source.h"

#include "commands/output.h"

namespace folvanta {

std::optional<download_source> fetch_download_source(command_context& context,
                                                     const std::string& link, exit_status& status) {
  download_source source;
  std::string page_link = link;
  if (!context.site.is_download_page_link(link)) {
    const fetched<book_detail> book = context.site.book(link);
    if (!book) {
      status = report(context, book.failure(), link);
      return std::nullopt;
    }
    if (book->download_links.empty()) {
      status = report(context, "the book has no download page: " + book->address,
                      exit_status::not_found);
      return std::nullopt;
    }
    page_link = book->download_links.front();
    source.book = *book;
  }
  fetched<download_page> page = context.site.downloads(page_link);
  if (!page) {
    status = report(context, page.failure(), page_link);
    return std::nullopt;
  }
  source.page = std::move(*page);
  return source;
}

}  // namespace folvanta
