/*
 * Turns the site's pages into model values, with every address built from the origin and the
 * layout. Each page operation takes the same path: build the address, fetch the page under a
 * deadline, return the failure if none came, read it with the layout, then ask whether the reading
 * was stopped. Only after that are missing keys noted and links completed, so a stopped reading
 * leaves no trace. The calls that fetch ahead build their addresses with the same methods, so that
 * they name the page a later operation asks for.
 */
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

// "{name}" in `text` replaced by `value`, wherever it stands.
std::string fill(std::string text, std::string_view name, std::string_view value) {
  // The search goes on after the inserted value, so a value that itself holds the placeholder is
  // not filled again and the loop ends.
  for (std::size_t at = text.find(name); at != text.npos; at = text.find(name, at + value.size())) {
    text.replace(at, name.size(), value);
  }
  return text;
}

// The path of an absolute web address: from the first "/" after the host on, or "/".
std::string_view path_of(std::string_view address) {
  const std::size_t host = address.find("://");
  // The search starts past the scheme's own slashes: with "://" at index 5 it begins at 8, so the
  // first "/" found ends the host. The result keeps a query, if there is one.
  const std::size_t path =
      address.find('/', host == std::string_view::npos ? 0 : host + std::string_view("://").size());
  return path == std::string_view::npos ? std::string_view("/") : address.substr(path);
}

}  // namespace

namespace {

// A page fetched, and the bounds its reading keeps to: the deadline counts from when the fetch
// began, as the reading is part of getting the page.
struct page_to_read {
  fetched<fetched_page> page;
  std::unique_ptr<page_work> work;  // none when the page did not come
};

page_to_read fetch_to_read(site_client& client, const std::string& address) {
  const std::chrono::seconds page_deadline = client.settings().page_deadline;
  // Taken before the fetch, so both share one allowance: of 30 seconds, a fetch that takes 20
  // leaves 10 for the reading.
  const auto deadline = page_work::clock::now() + page_deadline;
  fetched<fetched_page> page = client.fetch_page(address);
  std::unique_ptr<page_work> work;
  // Made only for a page that came, so callers must test the page before they touch the work, and
  // keep the work until the reading is over.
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
  // The keyword goes into the site's query encoding first, because form encoding escapes bytes and
  // the server reads them in that encoding.
  const std::string encoded = form_encode(encode_text(keyword, layout_.site_query_encoding));
  return origin_ +
         fill(fill(layout_.addresses_search, "{keyword}", encoded), "{page}", std::to_string(page));
}

std::string site_addresses::listing(std::string_view more_link, std::int64_t page) const {
  // The more link as the home page means it: a relative one resolves against that page, as every
  // other link does, before it fills the template.
  const std::optional<std::string> more = parse_web_address(more_link, home());
  // A link that does not parse fills the template as it was given. A template that starts with
  // "{more}" thus usually yields an absolute address, and the origin is not put before it.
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
  // Every path starts with an empty prefix, so without this a layout that sets none would claim
  // every link.
  if (prefix.empty()) return false;
  // The added "/" makes the base a full address: "b/1" resolves to the path "/b/1", which a prefix
  // "/b/" then matches.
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

// The addresses keep a reference to the member layout_, not to the parameter, which is moved from
// by then. layout_ must stay declared before addresses_ so that it is built first, and a copied
// object would refer to the other one's layout, hence no copies.
live_site::live_site(site_client& client, site_layout layout)
    : client_(client), layout_(std::move(layout)), addresses_(client.origin(), layout_) {
  client_.set_page_encoding(layout_.site_page_encoding);
}

void live_site::complete_addresses(std::vector<listed_book>& books) const {
  for (listed_book& book : books) book.address = addresses_.book(book.link);
}

// Keys gather over the whole run: one that was missing once stays listed even when a later page
// gives results for it.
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
  // Asked before the counts are used: a reading cut short may have left keys at zero, which would
  // pass for a layout that no longer fits.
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

// A kind of its own, so that a screen can tell an empty page from a failed fetch and write no
// failure line for it.
fetch_failure empty_page() {
  return {failure_kind::empty_page, 0, {}};
}

}  // namespace

fetched<listing_page> live_site::category_listing(const std::string& more_link, std::int64_t page) {
  const auto [fetched_listing, work] = fetch_to_read(client_, addresses_.listing(more_link, page));
  if (!fetched_listing) return fetched_listing.failure();
  if (is_empty_page(fetched_listing)) return empty_page();
  key_counts counts;
  // Page 1 without books marks "listing.books", "listing.book_title" and "listing.book_link" as
  // missing; page 9 without books marks none of them, as the listing may have ended before it.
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
  // No books are required even on page 1, since a keyword may match nothing.
  listing_page read{page, read_listing_page(layout_, results->text, false, &counts)};
  if (auto stopped = work->failure()) return *stopped;
  note_missing(counts);
  complete_addresses(read.books);
  return read;
}

// Unlike the listing and the search, this does not turn an empty text into a failure; the text
// goes to the reader as any other does.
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
  // The address asked for, not the one a redirect led to; the cover below resolves against the
  // latter.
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
  // The links resolve against the address after redirects, while the requested one is kept beside
  // it.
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
  // An exact comparison with the link as the page gives it: the same target written in another
  // form does not match. read_home_page sets more_is_latest by the same test.
  return more_link == layout_.addresses_latest_more_link;
}

void live_site::fetch_home_ahead() {
  client_.fetch_ahead(addresses_.home());
}

void live_site::fetch_downloads_ahead(const book_detail& book) {
  // The first link is the one book() completes into download_address, so a book without links has
  // nothing to fetch ahead.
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
