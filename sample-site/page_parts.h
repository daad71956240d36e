#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"
#include "pages.h"

// Pieces shared by the sample site's pages: addresses, escaping, the frame around
// every page (head, header, navigation, footer) and the sidebar boxes.
namespace folvanta::sample {

template <class... Parts>
void append(std::string& out, const Parts&... parts) {
  (out.append(parts), ...);
}

std::string escape(std::string_view text);
// Percent-encodes every byte but ASCII letters, digits, "-", "_", "." and `also_plain`; a blank
// becomes "+" when `blank_as_plus`.
std::string percent_encode(std::string_view text, std::string_view also_plain, bool blank_as_plus);
// application/x-www-form-urlencoded, as a browser's search form sends it.
inline std::string form_encode(std::string_view text) {
  return percent_encode(text, "*", true);
}

std::string book_path(const book& item);      // "/post/<id>.html"
std::string download_path(const book& item);  // "/download/<id>.html"
std::string category_path(const category& group, std::size_t page);
std::string more_link(const site& at, const category& group);

// An invented reader count, fixed per book, that orders the rankings.
unsigned readers_of(const book& item);
std::vector<const book*> most_read(std::vector<const book*> books, std::size_t count);
std::vector<const book*> all_books(const catalogue& books);

struct page_head {
  std::string title;
  std::string description;
  std::string path;               // the page's own address below the origin, for rel=canonical
  std::string_view current_slug;  // the category highlighted in the navigation, if any
};
std::string page_start(const site& at, const page_head& head);
std::string page_end(const site& at);

// Boxes with a heading; none of them uses the "title" class that the home page's
// category blocks use.
std::string ranking_box(std::string_view heading, const std::vector<const book*>& books);
std::string latest_box(const site& at, std::size_t count);
std::string tag_box(const site& at);
std::string book_cards(const site& at, std::string_view heading,
                       const std::vector<const book*>& books);
// Every book by category, the block above the footer of listing and book pages.
std::string site_directory(const site& at);

}  // namespace folvanta::sample
