#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "catalogue.h"

namespace folvanta::sample {

// How the pages are marked up. Both skins carry the same texts, links and addresses; the second
// uses other class names and other nesting around everything the program reads, as a site does
// after a redesign.
enum class skin { first, second };

// What every page needs: the content, the public origin written into absolute links, and the skin.
struct site {
  const catalogue& books;
  std::string origin;  // "https://localhost:8443", no trailing slash
  skin look = skin::first;
};

// Books per page of a category listing or of the search results.
inline constexpr std::size_t listing_page_size = 10;

// Whole HTML documents, UTF-8. Page numbers count from 1; a page past the last one
// is an ordinary page without entries.
std::string home_page(const site& at);
std::string latest_page(const site& at);
std::string category_page(const site& at, const category& group, std::size_t page);
std::string search_page(const site& at, std::string_view keyword, std::size_t page);
std::string book_page(const site& at, const book& item);
std::string download_page(const site& at, const book& item);
std::string not_found_page(const site& at);

}  // namespace folvanta::sample
