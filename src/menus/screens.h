#pragma once

#include <cstddef>
#include <string>
#include <vector>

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
// `book`: the page the screen was reached from, if any; its title names a saved file when the
// server and the address offer none, and gives an EPUB its metadata.
void download_menu(session& s, const std::string& url, const book_detail* book = nullptr);
void search_book(session& s);
void search_menu(session& s, const std::string& keyword);
void more_menu(session& s, const std::string& url);
void new_menu(session& s);

// Parts several screens share.
// Opens the detail screen of a listed book, or pauses when its entry carries no link.
void open_book(session& s, const std::string& link);
// The titles of a list of books, in order.
std::vector<std::string> titles_of(const std::vector<listed_book>& books);
// Writes a line that says what is being fetched, and shows it at once: the page takes a while.
void show_waiting_line(console& io, std::string_view line);
// The line that says why a screen's page could not be had; none for a page that was empty.
void report_failure(console& io, const fetch_failure& failure);

}  // namespace folvanta
