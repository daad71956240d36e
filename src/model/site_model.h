#pragma once
// The site as the program sees it: what its pages hold, as values, and one operation per kind of
// page. Screens and commands draw these values; only an implementation of `site_model` knows
// addresses, markup and the site's quirks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "site/fetch_result.h"

namespace folvanta {

// A book in a list: its title and the link to its detail page, as the page gives them (a link may
// be empty, relative or absolute).
struct listed_book {
  std::string title;
  std::string link;
  std::string address{};  // the link completed as the program fetches it
};

// One category of the home page.
struct category {
  std::string title;
  std::vector<listed_book> books;
  std::vector<std::string> more_links;  // the first one leads to more of the category
  bool more_is_latest = false;          // that first link opens the latest list
};

// One page of a category's listing or of the title search's results.
struct listing_page {
  std::int64_t number = 1;
  std::vector<listed_book> books;
};

// A book's detail page.
struct book_detail {
  std::string title;
  std::string size;
  std::vector<std::string> description;     // paragraphs, none empty
  std::vector<std::string> download_links;  // the first one leads to the download page
  std::string address{};                    // the address the page was fetched at
  std::string download_address{};           // the first download link completed; empty when none
  std::string cover_link{};                 // the cover image's link as the page gives it
  // That link resolved against the page; empty when there is none or it is no web address.
  std::string cover_address{};
};

// A book's heading apart: some sites put the author in it, "书名作者：某人".
struct title_and_author {
  std::string title;
  std::string author;  // empty when the heading names none
};
title_and_author split_author(const std::string& heading);

// One entry of a download page.
struct download_entry {
  // What the entry's link is good for.
  enum class link_kind {
    missing,   // the entry has no link
    too_long,  // longer than any address a browser or a hand-off would take
    not_web,   // it resolves to no http or https address
    web,       // `address` holds it
  };

  std::vector<std::string> label;  // the label's pieces
  std::string link;                // as the page gives it
  link_kind kind = link_kind::missing;
  std::string address;  // resolved against the page, in RFC 3986 form, when `kind` is web
};

struct download_page {
  std::string address;              // where the page ended up after redirects
  std::string requested_address{};  // the address it was fetched at
  std::vector<download_entry> entries;
};

class site_model {
 public:
  virtual ~site_model() = default;

  // The home page's categories, in the order the category list shows them.
  virtual fetched<std::vector<category>> categories() = 0;
  // Page `page` of the listing a category's more link leads to.
  virtual fetched<listing_page> category_listing(const std::string& more_link,
                                                 std::int64_t page) = 0;
  // Page `page` of the books whose title matches `keyword`.
  virtual fetched<listing_page> search(const std::string& keyword, std::int64_t page) = 0;
  virtual fetched<std::vector<listed_book>> latest() = 0;
  // The detail page a book's link leads to.
  virtual fetched<book_detail> book(const std::string& link) = 0;
  // The download page a book's download link leads to.
  virtual fetched<download_page> downloads(const std::string& link) = 0;
  // The image at `address` (a book's cover), its bytes as they came, refused past `size_limit`.
  virtual fetched<std::string> image(const std::string& address, std::size_t size_limit) = 0;

  // Whether a link given from outside, relative or absolute, leads to a download page rather than
  // to a book's detail page.
  virtual bool is_download_page_link(const std::string& link) const = 0;
  // Whether a category's more link opens the latest list rather than a listing.
  virtual bool is_latest_more_link(const std::string& more_link) const = 0;

  // Pages the reader most likely asks for next, fetched while they read the current one. Each
  // costs the reader nothing when it is not asked for, and writes nothing.
  virtual void fetch_home_ahead() = 0;
  virtual void fetch_downloads_ahead(const book_detail& book) = 0;
  virtual void fetch_listing_ahead(const std::string& more_link, std::int64_t page) = 0;
  virtual void fetch_search_ahead(const std::string& keyword, std::int64_t page) = 0;
};

}  // namespace folvanta
