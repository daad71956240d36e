#include "model/live_site.h"

#include "model/page_layout.h"
#include "site/document.h"
#include "site/links.h"
#include "site/web_address.h"
#include "text/unicode.h"

namespace folvanta {
namespace {

// The site's address shapes.
constexpr std::string_view home_path = "/";
constexpr std::string_view latest_path = "/map.html";
constexpr std::string_view search_path = "/index.php";
constexpr std::string_view book_prefix = "/post";
constexpr std::string_view download_prefix = "/download";
// A category whose first more link is exactly this opens the latest list.
constexpr std::string_view latest_more_link = "map.html";

// Piece 0 of a book's information carries the size behind a label of this many characters, and
// its description starts at piece 2.
constexpr std::size_t size_label_length = 9;
constexpr std::size_t first_description_piece = 2;

// Longer links are no download a browser would take; the hand-off could not carry them either.
constexpr std::size_t longest_link = 16 * 1024;

std::string listing_address(const std::string& more_link, std::int64_t page) {
  return more_link + "/page/" + std::to_string(page);
}

std::vector<listed_book> read_books(const element& context, const book_list& layout) {
  const std::vector<element> entries = query_elements(context, layout.entries);
  const std::vector<std::string> titles = first_text_of_each(entries, layout.title);
  const std::vector<std::string> links = first_text_of_each(entries, layout.link);
  std::vector<listed_book> books;
  books.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) books.push_back({titles[i], links[i]});
  return books;
}

std::vector<category> read_categories(const document& home) {
  std::vector<std::string> titles = query_texts(home, home_layout::category_titles);
  // The last title found is never listed.
  if (!titles.empty()) titles.pop_back();
  const std::vector<element> blocks = query_elements(home, home_layout::category_blocks);
  std::vector<category> categories;
  categories.reserve(titles.size());
  for (std::size_t i = 0; i < titles.size(); ++i) {
    category entry;
    entry.title = std::move(titles[i]);
    // Titles and blocks are matched by position; a title past the last block has no content.
    if (i < blocks.size()) {
      entry.books = read_books(blocks[i], home_layout::books);
      entry.more_links = query_texts(blocks[i], home_layout::more_links);
      entry.more_is_latest =
          !entry.more_links.empty() && entry.more_links.front() == latest_more_link;
    }
    categories.push_back(std::move(entry));
  }
  return categories;
}

book_detail read_book(const document& page) {
  book_detail book;
  for (const std::string& piece : query_texts(page, book_layout::title_pieces)) book.title += piece;
  book.title = strip(book.title);
  const std::vector<std::string> information = query_texts(page, book_layout::information);
  if (!information.empty()) book.size = drop_code_points(information.front(), size_label_length);
  for (std::size_t i = first_description_piece; i < information.size(); ++i) {
    std::string paragraph = strip(information[i]);
    if (!paragraph.empty()) book.description.push_back(std::move(paragraph));
  }
  book.download_links = query_texts(page, book_layout::download_links);
  return book;
}

download_entry read_download_entry(const element& entry, const std::string& page_address) {
  download_entry read;
  read.label = query_texts(entry, download_layout::label_pieces);
  read.link = first_text(entry, download_layout::links);
  if (read.link.empty()) return read;
  if (read.link.size() > longest_link) {
    read.kind = download_entry::link_kind::too_long;
    return read;
  }
  const std::optional<std::string> address = resolve_web_link(page_address, read.link);
  if (!address) {
    read.kind = download_entry::link_kind::not_web;
    return read;
  }
  // The desktop's handler may find the address inside a command line or split it again, so
  // nothing that RFC 3986 forbids goes with it.
  read.kind = download_entry::link_kind::web;
  read.address = to_rfc3986(*address);
  return read;
}

// A listing page's text, where an empty one counts as no page.
fetched<listing_page> read_listing(fetched<fetched_page> page, std::int64_t number) {
  if (!page) return page.failure();
  if (page->text.empty()) return fetch_failure{failure_kind::empty_page, 0, {}};
  return listing_page{number, books_of_listing_page(page->text)};
}

}  // namespace

std::vector<category> categories_of_home_page(std::string_view text) {
  return read_categories(parse_page(text));
}

std::vector<listed_book> books_of_listing_page(std::string_view text) {
  return read_books(parse_page(text).root(), listing_layout::books);
}

fetched<std::vector<category>> live_site::categories() {
  const fetched<fetched_page> page = client_.fetch_page(client_.origin() + std::string(home_path));
  if (!page) return page.failure();
  return categories_of_home_page(page->text);
}

fetched<listing_page> live_site::category_listing(const std::string& more_link, std::int64_t page) {
  return read_listing(client_.fetch_page(listing_address(more_link, page)), page);
}

fetched<listing_page> live_site::search(const std::string& keyword, std::int64_t page) {
  return read_listing(client_.fetch_page(client_.origin() + std::string(search_path),
                                         {{"keyword", keyword}, {"page", std::to_string(page)}}),
                      page);
}

fetched<std::vector<listed_book>> live_site::latest() {
  const fetched<fetched_page> page =
      client_.fetch_page(client_.origin() + std::string(latest_path));
  if (!page) return page.failure();
  return read_books(parse_page(page->text).root(), latest_layout::books);
}

fetched<book_detail> live_site::book(const std::string& link) {
  const fetched<fetched_page> page =
      client_.fetch_page(complete_link(client_.origin(), link, book_prefix));
  if (!page) return page.failure();
  return read_book(parse_page(page->text));
}

fetched<download_page> live_site::downloads(const std::string& link) {
  const fetched<fetched_page> page =
      client_.fetch_page(complete_link(client_.origin(), link, download_prefix));
  if (!page) return page.failure();
  download_page read;
  read.address = page->address;
  for (const element& entry : query_elements(parse_page(page->text), download_layout::entries)) {
    read.entries.push_back(read_download_entry(entry, read.address));
  }
  return read;
}

void live_site::fetch_home_ahead() {
  client_.fetch_ahead(client_.origin() + std::string(home_path));
}

void live_site::fetch_downloads_ahead(const book_detail& book) {
  if (book.download_links.empty()) return;
  client_.fetch_ahead(
      complete_link(client_.origin(), book.download_links.front(), download_prefix));
}

}  // namespace folvanta
