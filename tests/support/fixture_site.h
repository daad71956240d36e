#pragma once

#include <string>

#include "support/https_fixture.h"

namespace folvanta::testing {

// A small site with every kind of page, served by `server`: a home page with three categories
// (the second one's more link is "map.html"), book 1 with its download page, a two-page category
// listing, the latest list, and search results for any title. `text` is put into every title,
// label and description the screens show.
void serve_fixture_site(https_fixture& server, const std::string& text = "");

// The typed lines of a road through every screen: start menu, search and its results, back, home
// page, category list, category menu, book, download page, listing, latest list, and out.
std::string road_through_every_screen();

}  // namespace folvanta::testing
