#pragma once
// Where the site keeps what the program reads: the layout file's keys, one field each, named
// after the key ("home.books" is `home_books`). Expressions are XPath 1.0 over the HTML tree.
#include <string>
#include <vector>

#include "text/encoding.h"

namespace folvanta {

struct site_layout {
  text_encoding site_page_encoding = text_encoding::utf8;
  text_encoding site_query_encoding = text_encoding::utf8;

  // Addresses, after the origin, and the prefixes that complete a link.
  std::string addresses_home;
  std::string addresses_latest;
  std::string addresses_search;        // {keyword}, {page}
  std::string addresses_listing_page;  // {more}, {page}
  std::string addresses_book_prefix;
  std::string addresses_download_prefix;
  std::string addresses_latest_more_link;

  std::string home_category_titles;  // texts
  std::string home_category_blocks;  // elements
  std::string home_books;            // elements, inside a block
  std::string home_book_title;       // the first text, inside a book
  std::string home_book_link;
  std::string home_more_links;  // texts, inside a block

  std::string listing_books;  // category listings and search results
  std::string listing_book_title;
  std::string listing_book_link;

  std::string latest_books;
  std::string latest_book_title;
  std::string latest_book_link;

  std::string book_title;           // texts, joined
  std::string book_size;            // the first text
  std::string book_description;     // texts
  std::string book_download_links;  // texts
  std::string book_cover;           // the first text: the cover image's link

  std::string downloads_entries;  // elements
  std::string downloads_label;    // texts, inside an entry
  std::string downloads_link;     // the first text, inside an entry

  std::vector<std::string> check_blocked_markers;

  bool operator==(const site_layout&) const = default;
};

}  // namespace folvanta
