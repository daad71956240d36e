#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "menus/page_layout.h"
#include "menus/session.h"

namespace folvanta {

// The entry point's steps: the start menu, then the category list once "0" was chosen.
void run_program(session& s);

// Almost every run loads the home page: it is fetched ahead from the start, which also warms the
// connection for whatever the reader asks first.
void fetch_home_ahead(session& s);
bool loading_menu(session& s);  // true when the user chose to load the home page
void load_page(session& s);
void main_menu(session& s);
void category_menu(session& s, std::size_t index);
void detail_menu(session& s, const std::string& url);
// `book_title`: the name a saved file gets when the server and the address offer none.
void download_menu(session& s, const std::string& url, const std::string& book_title = {});
// The address of the download page a book's link names.
std::string download_address(const session& s, const std::string& url);
void search_book(session& s);
void search_menu(session& s, const std::string& keyword);
void more_menu(session& s, const std::string& url);
void new_menu(session& s, const std::string& url);

// The books a list page shows, in order: their titles, and the links to their detail pages.
struct listed_books {
  std::vector<std::string> titles;
  std::vector<std::string> links;
};

// Reads the books that `layout` finds in `context`: a page, or one block of it.
listed_books read_books(const element& context, const book_list& layout);
// Opens the detail screen of a listed book, or pauses when its entry carries no link.
void open_book(session& s, const std::string& link);

}  // namespace folvanta
