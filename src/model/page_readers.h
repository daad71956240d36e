#pragma once
// Reading each kind of page the site has with the layout: what a page's text holds, and how many
// results each key gave there.

#include <string>
#include <string_view>
#include <vector>

#include "model/site_layout.h"
#include "model/site_model.h"
#include "site/document.h"

namespace folvanta {

// How many results one layout key gave on a page, and whether it must give some there.
struct key_count {
  std::string key;  // the dotted key, such as "home.books"
  std::size_t found = 0;
  bool required = true;

  bool missing() const { return required && found == 0; }
};
using key_counts = std::vector<key_count>;

// What each page's text holds, read with `layout`. `counts`, when given, receives every key used,
// in the order the page is read.
std::vector<category> read_home_page(const site_layout& layout, const document& home,
                                     key_counts* counts = nullptr);
inline std::vector<category> read_home_page(const site_layout& layout, std::string_view text,
                                            key_counts* counts = nullptr) {
  return read_home_page(layout, parse_page(text), counts);
}
// `books_required`: whether a page without books means the layout no longer fits (the first page
// of a category) or may be true (search results, a page past the end).
std::vector<listed_book> read_listing_page(const site_layout& layout, std::string_view text,
                                           bool books_required, key_counts* counts = nullptr);
std::vector<listed_book> read_latest_page(const site_layout& layout, std::string_view text,
                                          key_counts* counts = nullptr);
book_detail read_book_page(const site_layout& layout, const document& page,
                           key_counts* counts = nullptr);
inline book_detail read_book_page(const site_layout& layout, std::string_view text,
                                  key_counts* counts = nullptr) {
  return read_book_page(layout, parse_page(text), counts);
}
// `page_address`: where the page ended up, the base of its links.
download_page read_download_page(const site_layout& layout, std::string_view text,
                                 const std::string& page_address, key_counts* counts = nullptr);

}  // namespace folvanta
