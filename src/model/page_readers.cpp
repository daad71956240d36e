/*
 * Reads each kind of page into model values with the layout's expressions and, when asked, counts
 * what each key found. The three kinds of book list share one reader, which differs only in its
 * expressions, its key section and whether books must be there. Counts for one key add up over a
 * page, so a key is missing only when the whole page gave nothing for it. The readers report no
 * failure themselves: absent parts come back empty, and the caller judges by the counts.
 */
#include "model/page_readers.h"

#include <algorithm>

#include "site/document.h"
#include "site/web_address.h"
#include "text/unicode.h"

namespace folvanta {
namespace {

// Longer links are no download a browser would take; the hand-off could not carry them either.
constexpr std::size_t longest_link = 16 * 1024;

// An empty text counts as not found, so an expression that matches but yields nothing still shows
// up as missing.
std::size_t non_empty(const std::vector<std::string>& texts) {
  return static_cast<std::size_t>(
      std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return !t.empty(); }));
}

// Counts what each key gives, when counting was asked for.
class key_counter {
 public:
  explicit key_counter(key_counts* counts) : counts_(counts) {}
  void add(std::string_view key, std::size_t found, bool required = true) {
    // Without a list to fill the counter does nothing, so the readers call it unconditionally.
    if (!counts_) return;
    const auto same = std::find_if(counts_->begin(), counts_->end(),
                                   [&](const key_count& count) { return count.key == key; });
    if (same == counts_->end()) {
      counts_->push_back({std::string(key), found, required});
    } else {
      // The home page adds the same keys once per block: blocks with 3, 0 and 5 books give 8, and
      // the empty one raises no alarm. Once a key was required, a later optional count does not
      // relax it.
      same->found += found;
      same->required = same->required || required;
    }
  }

 private:
  key_counts* counts_;
};

// The expressions of one list of books and the keys they are named by.
struct book_list {
  // References into the layout, which must outlive this value; the readers make one only for the
  // length of a call.
  const std::string& books;
  const std::string& title;
  const std::string& link;
  std::string_view section;
};

std::string key_of(std::string_view section, std::string_view name) {
  return std::string(section) + "." + std::string(name);
}

// Titles and links run parallel to the entries: a book without one of them keeps its place with an
// empty text, so index i means the same book in all three.
std::vector<listed_book> read_books(const element& context, const book_list& list,
                                    bool books_required, key_counter& counter) {
  const std::vector<element> entries = query_elements(context, list.books);
  const std::vector<std::string> titles = first_text_of_each(entries, list.title);
  const std::vector<std::string> links = first_text_of_each(entries, list.link);
  // What is read inside the books must be there once there are books, or when they must be.
  const bool inner_required = books_required || !entries.empty();
  counter.add(key_of(list.section, "books"), entries.size(), books_required);
  counter.add(key_of(list.section, "book_title"), non_empty(titles), inner_required);
  counter.add(key_of(list.section, "book_link"), non_empty(links), inner_required);
  std::vector<listed_book> books;
  books.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) books.push_back({titles[i], links[i]});
  return books;
}

download_entry read_download_entry(const site_layout& layout, const element& entry,
                                   const std::string& page_address) {
  download_entry read;
  read.label = query_texts(entry, layout.downloads_label);
  read.link = first_text(entry, layout.downloads_link);
  // The kind stays at its default, missing.
  if (read.link.empty()) return read;
  // Checked before parsing, so an overlong link is never resolved. One of exactly 16384 bytes
  // still passes; a longer one keeps its link but gets no address.
  if (read.link.size() > longest_link) {
    read.kind = download_entry::link_kind::too_long;
    return read;
  }
  const std::optional<std::string> address = parse_web_address(read.link, page_address);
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

}  // namespace

std::vector<category> read_home_page(const site_layout& layout, const document& home,
                                     key_counts* counts) {
  key_counter counter(counts);
  std::vector<std::string> titles = query_texts(home, layout.home_category_titles);
  const std::vector<element> blocks = query_elements(home, layout.home_category_blocks);
  // Counted here because the loop below moves the titles out.
  counter.add("home.category_titles", non_empty(titles));
  counter.add("home.category_blocks", blocks.size());
  const book_list books{layout.home_books, layout.home_book_title, layout.home_book_link, "home"};
  // A key read inside the blocks is named even when there is no block to read it in.
  for (const std::string_view key : {"home.books", "home.book_title", "home.book_link"}) {
    // Adding zero leaves later sums alone, and it fixes the place of these keys in the list ahead
    // of "home.more_links".
    counter.add(key, 0);
  }
  std::size_t more_links_found = 0;
  std::vector<category> categories;
  categories.reserve(titles.size());
  // Titles and blocks are matched by position; a title past the last block has no content.
  for (std::size_t i = 0; i < titles.size(); ++i) {
    category entry;
    entry.title = std::move(titles[i]);
    // With 5 titles and 4 blocks the fifth category is kept with no books and no more links;
    // blocks past the last title are not read.
    if (i < blocks.size()) {
      entry.books = read_books(blocks[i], books, true, counter);
      entry.more_links = query_texts(blocks[i], layout.home_more_links);
      // Only the first more link decides, compared exactly as the page gives it; the test for
      // emptiness must come first, as front() needs an element.
      entry.more_is_latest = !entry.more_links.empty() &&
                             entry.more_links.front() == layout.addresses_latest_more_link;
      more_links_found += non_empty(entry.more_links);
    }
    categories.push_back(std::move(entry));
  }
  counter.add("home.more_links", more_links_found);
  return categories;
}

std::vector<listed_book> read_listing_page(const site_layout& layout, std::string_view text,
                                           bool books_required, key_counts* counts) {
  key_counter counter(counts);
  const book_list books{layout.listing_books, layout.listing_book_title, layout.listing_book_link,
                        "listing"};
  // The parsed page lives until the end of this statement, which is long enough: the books
  // returned hold their own strings.
  return read_books(parse_page(text).root(), books, books_required, counter);
}

std::vector<listed_book> read_latest_page(const site_layout& layout, std::string_view text,
                                          key_counts* counts) {
  key_counter counter(counts);
  const book_list books{layout.latest_books, layout.latest_book_title, layout.latest_book_link,
                        "latest"};
  // The latest list is expected to hold books, so one without any reports all three of its keys.
  return read_books(parse_page(text).root(), books, true, counter);
}

book_detail read_book_page(const site_layout& layout, const document& page, key_counts* counts) {
  key_counter counter(counts);
  book_detail book;
  const std::vector<std::string> title_pieces = query_texts(page, layout.book_title);
  // The pieces are joined with nothing between them and stripped only afterwards, so spaces inside
  // the heading survive: " A " and "B " give "A B".
  for (const std::string& piece : title_pieces) book.title += piece;
  book.title = strip(book.title);
  book.size = first_text(page.root(), layout.book_size);
  for (const std::string& piece : query_texts(page, layout.book_description)) {
    std::string paragraph = strip(piece);
    // Pieces of nothing but blanks are dropped, which keeps the promise that no paragraph is
    // empty.
    if (!paragraph.empty()) book.description.push_back(std::move(paragraph));
  }
  book.download_links = query_texts(page, layout.book_download_links);
  book.cover_link = first_text(page.root(), layout.book_cover);
  counter.add("book.title", non_empty(title_pieces));
  counter.add("book.size", book.size.empty() ? 0 : 1);
  // Optional, so a book without a description does not count against the layout.
  counter.add("book.description", book.description.size(), false);
  counter.add("book.download_links", non_empty(book.download_links));
  // Many books have no cover: a page without one is no sign that the layout stopped fitting.
  counter.add("book.cover", book.cover_link.empty() ? 0 : 1, false);
  return book;
}

download_page read_download_page(const site_layout& layout, std::string_view text,
                                 const std::string& page_address, key_counts* counts) {
  key_counter counter(counts);
  download_page read;
  read.address = page_address;
  std::size_t labels = 0;
  std::size_t links = 0;
  for (const element& entry : query_elements(parse_page(text), layout.downloads_entries)) {
    // An entry without a usable link is kept too, with its kind saying why, so the entries match
    // the page one for one.
    read.entries.push_back(read_download_entry(layout, entry, page_address));
    labels += non_empty(read.entries.back().label);
    links += read.entries.back().link.empty() ? 0 : 1;
  }
  counter.add("downloads.entries", read.entries.size());
  // Labels are optional while links are not: entries that all lack a link report "downloads.link",
  // and a page without entries reports both that and "downloads.entries".
  counter.add("downloads.label", labels, false);
  counter.add("downloads.link", links);
  return read;
}

}  // namespace folvanta
