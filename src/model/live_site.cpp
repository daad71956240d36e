#include "model/live_site.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "site/document.h"
#include "site/form_encoding.h"
#include "site/links.h"
#include "site/page_work.h"
#include "site/web_address.h"
#include "text/unicode.h"

namespace folvanta {
namespace {

// Longer links are no download a browser would take; the hand-off could not carry them either.
constexpr std::size_t longest_link = 16 * 1024;

std::size_t non_empty(const std::vector<std::string>& texts) {
  return static_cast<std::size_t>(
      std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return !t.empty(); }));
}

// Counts what each key gives, when counting was asked for.
class key_counter {
 public:
  explicit key_counter(key_counts* counts) : counts_(counts) {}
  void add(std::string_view key, std::size_t found, bool required = true) {
    if (!counts_) return;
    const auto same = std::find_if(counts_->begin(), counts_->end(),
                                   [&](const key_count& count) { return count.key == key; });
    if (same == counts_->end()) {
      counts_->push_back({std::string(key), found, required});
    } else {
      same->found += found;
      same->required = same->required || required;
    }
  }

 private:
  key_counts* counts_;
};

// The expressions of one list of books and the keys they are named by.
struct book_list {
  const std::string& books;
  const std::string& title;
  const std::string& link;
  std::string_view section;
};

std::string key_of(std::string_view section, std::string_view name) {
  return std::string(section) + "." + std::string(name);
}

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

// "{name}" in `text` replaced by `value`, wherever it stands.
std::string fill(std::string text, std::string_view name, std::string_view value) {
  for (std::size_t at = text.find(name); at != text.npos; at = text.find(name, at + value.size())) {
    text.replace(at, name.size(), value);
  }
  return text;
}

download_entry read_download_entry(const site_layout& layout, const element& entry,
                                   const std::string& page_address) {
  download_entry read;
  read.label = query_texts(entry, layout.downloads_label);
  read.link = first_text(entry, layout.downloads_link);
  if (read.link.empty()) return read;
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

// The path of an absolute web address: from the first "/" after the host on, or "/".
std::string_view path_of(std::string_view address) {
  const std::size_t host = address.find("://");
  const std::size_t path =
      address.find('/', host == std::string_view::npos ? 0 : host + std::string_view("://").size());
  return path == std::string_view::npos ? std::string_view("/") : address.substr(path);
}

}  // namespace

std::vector<category> read_home_page(const site_layout& layout, const document& home,
                                     key_counts* counts) {
  key_counter counter(counts);
  std::vector<std::string> titles = query_texts(home, layout.home_category_titles);
  const std::vector<element> blocks = query_elements(home, layout.home_category_blocks);
  counter.add("home.category_titles", non_empty(titles));
  counter.add("home.category_blocks", blocks.size());
  const book_list books{layout.home_books, layout.home_book_title, layout.home_book_link, "home"};
  // A key read inside the blocks is named even when there is no block to read it in.
  for (const std::string_view key : {"home.books", "home.book_title", "home.book_link"}) {
    counter.add(key, 0);
  }
  std::size_t more_links_found = 0;
  std::vector<category> categories;
  categories.reserve(titles.size());
  // Titles and blocks are matched by position; a title past the last block has no content.
  for (std::size_t i = 0; i < titles.size(); ++i) {
    category entry;
    entry.title = std::move(titles[i]);
    if (i < blocks.size()) {
      entry.books = read_books(blocks[i], books, true, counter);
      entry.more_links = query_texts(blocks[i], layout.home_more_links);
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
  return read_books(parse_page(text).root(), books, books_required, counter);
}

std::vector<listed_book> read_latest_page(const site_layout& layout, std::string_view text,
                                          key_counts* counts) {
  key_counter counter(counts);
  const book_list books{layout.latest_books, layout.latest_book_title, layout.latest_book_link,
                        "latest"};
  return read_books(parse_page(text).root(), books, true, counter);
}

book_detail read_book_page(const site_layout& layout, const document& page, key_counts* counts) {
  key_counter counter(counts);
  book_detail book;
  const std::vector<std::string> title_pieces = query_texts(page, layout.book_title);
  for (const std::string& piece : title_pieces) book.title += piece;
  book.title = strip(book.title);
  book.size = first_text(page.root(), layout.book_size);
  for (const std::string& piece : query_texts(page, layout.book_description)) {
    std::string paragraph = strip(piece);
    if (!paragraph.empty()) book.description.push_back(std::move(paragraph));
  }
  book.download_links = query_texts(page, layout.book_download_links);
  book.cover_link = first_text(page.root(), layout.book_cover);
  counter.add("book.title", non_empty(title_pieces));
  counter.add("book.size", book.size.empty() ? 0 : 1);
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
    read.entries.push_back(read_download_entry(layout, entry, page_address));
    labels += non_empty(read.entries.back().label);
    links += read.entries.back().link.empty() ? 0 : 1;
  }
  counter.add("downloads.entries", read.entries.size());
  counter.add("downloads.label", labels, false);
  counter.add("downloads.link", links);
  return read;
}

namespace {

// A page fetched, and the bounds its reading keeps to: the deadline counts from when the fetch
// began, as the reading is part of getting the page.
struct page_to_read {
  fetched<fetched_page> page;
  std::unique_ptr<page_work> work;  // none when the page did not come
};

page_to_read fetch_to_read(site_client& client, const std::string& address) {
  const std::chrono::seconds page_deadline = client.settings().page_deadline;
  const auto deadline = page_work::clock::now() + page_deadline;
  fetched<fetched_page> page = client.fetch_page(address);
  std::unique_ptr<page_work> work;
  if (page) work = std::make_unique<page_work>(deadline, page_deadline);
  return {std::move(page), std::move(work)};
}

}  // namespace

std::string site_addresses::home() const {
  return origin_ + layout_.addresses_home;
}

std::string site_addresses::latest() const {
  return origin_ + layout_.addresses_latest;
}

std::string site_addresses::search(std::string_view keyword, std::int64_t page) const {
  const std::string encoded = form_encode(encode_text(keyword, layout_.site_query_encoding));
  return origin_ +
         fill(fill(layout_.addresses_search, "{keyword}", encoded), "{page}", std::to_string(page));
}

std::string site_addresses::listing(std::string_view more_link, std::int64_t page) const {
  // The more link as the home page means it: a relative one resolves against that page, as every
  // other link does, before it fills the template.
  const std::optional<std::string> more = parse_web_address(more_link, home());
  std::string address =
      fill(fill(layout_.addresses_listing_page, "{more}", more.value_or(std::string(more_link))),
           "{page}", std::to_string(page));
  if (address.starts_with('/')) address.insert(0, origin_);  // a template of a path on the site
  return address;
}

std::string site_addresses::book(std::string_view link) const {
  return complete_link(origin_, link, layout_.addresses_book_prefix);
}

std::string site_addresses::download_page(std::string_view link) const {
  return complete_link(origin_, link, layout_.addresses_download_prefix);
}

namespace {

bool path_begins_with(std::string_view origin, std::string_view link, std::string_view prefix) {
  if (prefix.empty()) return false;
  const std::optional<std::string> address = parse_web_address(link, std::string(origin) + "/");
  return address && path_of(*address).starts_with(prefix);
}

}  // namespace

bool site_addresses::is_book_link(std::string_view link) const {
  return path_begins_with(origin_, link, layout_.addresses_book_prefix);
}

bool site_addresses::is_download_page_link(std::string_view link) const {
  return path_begins_with(origin_, link, layout_.addresses_download_prefix);
}

live_site::live_site(site_client& client, site_layout layout)
    : client_(client), layout_(std::move(layout)), addresses_(client.origin(), layout_) {
  client_.set_page_encoding(layout_.site_page_encoding);
}

void live_site::complete_addresses(std::vector<listed_book>& books) const {
  for (listed_book& book : books) book.address = addresses_.book(book.link);
}

void live_site::note_missing(const key_counts& counts) {
  for (const key_count& count : counts) {
    if (count.missing() &&
        std::find(missing_keys_.begin(), missing_keys_.end(), count.key) == missing_keys_.end()) {
      missing_keys_.push_back(count.key);
    }
  }
}

fetched<std::vector<category>> live_site::categories() {
  const auto [page, work] = fetch_to_read(client_, addresses_.home());
  if (!page) return page.failure();
  key_counts counts;
  std::vector<category> read = read_home_page(layout_, page->text, &counts);
  if (auto stopped = work->failure()) return *stopped;
  note_missing(counts);
  for (category& entry : read) complete_addresses(entry.books);
  return read;
}

namespace {

// A listing page's text, where an empty one counts as no page.
bool is_empty_page(const fetched<fetched_page>& page) {
  return page && page->text.empty();
}

fetch_failure empty_page() {
  return {failure_kind::empty_page, 0, {}};
}

}  // namespace

fetched<listing_page> live_site::category_listing(const std::string& more_link, std::int64_t page) {
  const auto [fetched_listing, work] = fetch_to_read(client_, addresses_.listing(more_link, page));
  if (!fetched_listing) return fetched_listing.failure();
  if (is_empty_page(fetched_listing)) return empty_page();
  key_counts counts;
  listing_page read{page, read_listing_page(layout_, fetched_listing->text, page == 1, &counts)};
  if (auto stopped = work->failure()) return *stopped;
  note_missing(counts);
  complete_addresses(read.books);
  return read;
}

fetched<listing_page> live_site::search(const std::string& keyword, std::int64_t page) {
  const auto [results, work] = fetch_to_read(client_, addresses_.search(keyword, page));
  if (!results) return results.failure();
  if (is_empty_page(results)) return empty_page();
  key_counts counts;
  listing_page read{page, read_listing_page(layout_, results->text, false, &counts)};
  if (auto stopped = work->failure()) return *stopped;
  note_missing(counts);
  complete_addresses(read.books);
  return read;
}

fetched<std::vector<listed_book>> live_site::latest() {
  const auto [page, work] = fetch_to_read(client_, addresses_.latest());
  if (!page) return page.failure();
  key_counts counts;
  std::vector<listed_book> read = read_latest_page(layout_, page->text, &counts);
  if (auto stopped = work->failure()) return *stopped;
  note_missing(counts);
  complete_addresses(read);
  return read;
}

fetched<book_detail> live_site::book(const std::string& link) {
  const std::string address = addresses_.book(link);
  const auto [page, work] = fetch_to_read(client_, address);
  if (!page) return page.failure();
  key_counts counts;
  book_detail read = read_book_page(layout_, page->text, &counts);
  if (auto stopped = work->failure()) return *stopped;
  note_missing(counts);
  read.address = address;
  if (!read.download_links.empty()) {
    read.download_address = addresses_.download_page(read.download_links.front());
  }
  // As an image on the page is: against where the page ended up, on any web origin.
  if (!read.cover_link.empty()) {
    const std::optional<std::string> cover = parse_web_address(read.cover_link, page->address);
    if (cover) read.cover_address = to_rfc3986(*cover);
  }
  return read;
}

fetched<download_page> live_site::downloads(const std::string& link) {
  const std::string address = addresses_.download_page(link);
  const auto [page, work] = fetch_to_read(client_, address);
  if (!page) return page.failure();
  key_counts counts;
  download_page read = read_download_page(layout_, page->text, page->address, &counts);
  if (auto stopped = work->failure()) return *stopped;
  note_missing(counts);
  read.requested_address = address;
  return read;
}

fetched<std::string> live_site::image(const std::string& address, std::size_t size_limit) {
  return client_.fetch_bytes(address, size_limit);
}

bool live_site::is_download_page_link(const std::string& link) const {
  return addresses_.is_download_page_link(link);
}

bool live_site::is_latest_more_link(const std::string& more_link) const {
  return more_link == layout_.addresses_latest_more_link;
}

void live_site::fetch_home_ahead() {
  client_.fetch_ahead(addresses_.home());
}

void live_site::fetch_downloads_ahead(const book_detail& book) {
  if (book.download_links.empty()) return;
  client_.fetch_ahead(addresses_.download_page(book.download_links.front()));
}

void live_site::fetch_listing_ahead(const std::string& more_link, std::int64_t page) {
  client_.fetch_ahead(addresses_.listing(more_link, page));
}

void live_site::fetch_search_ahead(const std::string& keyword, std::int64_t page) {
  client_.fetch_ahead(addresses_.search(keyword, page));
}

}  // namespace folvanta
