// The category menu: the books of one category of the home page.
#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/memory_site.h"

namespace folvanta::testing {
namespace {

// The small site with a home page of four categories: books with odd titles and two more links;
// the latest list; a more link that only looks like the latest list's; nothing at all.
memory_site site_with_categories() {
  memory_site site = small_site();
  category books;
  books.title = "玄幻";
  // A book's number at the prompt is its position from zero: 1 opens /post/missing.html and 3 the
  // full https address. The tests below type these numbers, so reordering the list changes what
  // they pick.
  books.books = {{"斗破苍穹", "/post/1.html"},
                 {"武动乾坤", "/post/missing.html"},
                 {"", "/post/3.html"},
                 {"  前后空格 ", "https://example.org/post/4.html"}};
  books.more_links = {"https://example.org/sort/xuanhuan", "/second"};
  category latest;
  latest.title = "最新";
  latest.books = {{"五", "/post/5.html"}};
  latest.more_links = {"map.html"};
  // The flag, not the link, decides where m leads: this link and look_alike's differ only by a
  // leading slash, yet one asks for the latest list and the other for a listing.
  latest.more_is_latest = true;
  category look_alike;
  look_alike.title = "无更多";
  look_alike.more_links = {"/map.html"};
  category bare;
  bare.title = "没有更多链接";
  site.home = std::vector<category>{books, latest, look_alike, bare};
  // The key is link and page number, so the link has to equal the first of books.more_links for m
  // to find this page.
  site.listings.insert_or_assign(
      std::pair{std::string("https://example.org/sort/xuanhuan"), std::int64_t{1}},
      listing_page{1, {{"列表里的书", "/post/1.html"}}});
  return site;
}

// The category menu of category `index`, as the category list opens it once the home page is in.
screen_under_test category(memory_site& site, std::size_t index) {
  return [&site, index](session& s) {
    // Filled straight from the site's data, not through a request, so site.calls holds just what
    // the menu asked. `site` is captured by reference and must outlive the returned function.
    s.categories = *site.home;
    category_menu(s, index);
  };
}

TEST(CategoryMenu, ListsItsBooksAndRedrawsWithoutAskingTheSite) {
  memory_site site = site_with_categories();
  expect_golden("category_menu/books_and_more", site, category(site, 0));
  EXPECT_TRUE(site.calls.empty());
}

TEST(CategoryMenu, ABookOpensAndGoingBackAsksNothingMore) {
  memory_site site = site_with_categories();
  expect_golden("category_menu/open_book_and_back", site, category(site, 0));
  EXPECT_EQ(site.calls, (std::vector<std::string>{"book /post/1.html"}));
}

TEST(CategoryMenu, EveryWayOfTypingANumberOpensTheBookOfThatLine) {
  memory_site site = site_with_categories();
  expect_golden("category_menu/open_failing_book", site, category(site, 0));
  // Read before the variants run, because they use the same site.
  EXPECT_EQ(site.calls, std::vector<std::string>{"book /post/missing.html"});
  expect_same_as_golden("category_menu/open_failing_book", "1", {" 1", "+1", "01", "\uFF11"}, site,
                        category(site, 0));
}

TEST(CategoryMenu, ABookLinkIsHandedOnAsItIs) {
  memory_site site = site_with_categories();
  // No b follows the 3, yet the category menu takes the 2: the first book has to return at once,
  // as a failed fetch does.
  run_with_input("3\n2\nb\n", site, category(site, 0));
  EXPECT_EQ(site.calls, (std::vector<std::string>{"book https://example.org/post/4.html",
                                                  "book /post/3.html"}));
}

TEST(CategoryMenu, MoreOpensTheListingOfTheFirstMoreLink) {
  memory_site site = site_with_categories();
  expect_golden("category_menu/more_opens_listing", site, category(site, 0));
  EXPECT_EQ(site.calls, std::vector<std::string>{"listing https://example.org/sort/xuanhuan 1"});
}

TEST(CategoryMenu, MoreOpensTheLatestListEveryTime) {
  memory_site site = site_with_categories();
  expect_golden("category_menu/more_opens_latest", site, category(site, 1));
  // Two visits make two entries, so the list is not kept between them. The outer parentheses stop
  // the comma in the braces from splitting the macro's arguments.
  EXPECT_EQ(site.calls, (std::vector<std::string>{"latest", "latest"}));
}

TEST(CategoryMenu, AMoreLinkNotMarkedAsTheLatestListOpensAListing) {
  memory_site site = site_with_categories();
  expect_golden("category_menu/look_alike_more_link", site, category(site, 2));
  EXPECT_EQ(site.calls, std::vector<std::string>{"listing /map.html 1"});
}

TEST(CategoryMenu, WithoutMoreLinksMIsNoCommand) {
  memory_site site = site_with_categories();
  expect_golden("category_menu/without_more_links", site, category(site, 3));
  EXPECT_TRUE(site.calls.empty());
}

TEST(CategoryMenu, CommandsAreExact) {
  memory_site site = site_with_categories();
  expect_golden("category_menu/not_a_command", site, category(site, 0));
  // Four books are numbered 0 to 3, so 4 is refused like -1. A capital letter, a trailing space or
  // an empty line is no command either.
  expect_same_as_golden("category_menu/not_a_command", "m ", {"B", "4", "-1", "cls ", ""}, site,
                        category(site, 0));
  EXPECT_TRUE(site.calls.empty());
}

}  // namespace
}  // namespace folvanta::testing
