// The title search prompt and the paged listings of a category or of search results.
#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/memory_site.h"

namespace folvanta::testing {
namespace {

// The link that site_with_listings() files its odd pages under. The tests build the call lines
// they expect from it: "listing " + listing + " 2" is the request for page 2.
const std::string listing = "https://example.org/sort/x";

// Entry order matters, since a typed number picks by position, counting from 0: entry 2 has no
// link and entry 3 has no title. Search results reuse the same page.
listing_page first_page() {
  return {
      1,
      {{"第一本", "/post/1.html"}, {"第", "/post/2.html"}, {"没有链接", ""}, {"", "/post/4.html"}}};
}

// The small site with a listing whose first page has odd entries; pages 2, 3 and 7 hold one book,
// page 8 is empty and page 9 is missing. Listings that fail, are empty or have no books on page 1.
memory_site site_with_listings() {
  memory_site site = small_site();
  // The key is the link together with the page number, so pages of one link are independent; a
  // second put of the same pair replaces the first.
  const auto put = [&](const std::string& link, std::int64_t number, fetched<listing_page> page) {
    site.listings.insert_or_assign(std::pair{link, number}, std::move(page));
  };
  put(listing, 1, first_page());
  for (std::int64_t number : {2, 3, 7}) {
    put(listing, number, listing_page{number, {{"第二页的书", "/post/20.html"}}});
  }
  put(listing, 8, fetch_failure{failure_kind::empty_page, 0, {}});
  put("https://example.org/sort/empty", 1, fetch_failure{failure_kind::empty_page, 0, {}});
  put("https://example.org/sort/blank", 1, listing_page{1, {}});
  // Page 2 has a book, so a listing whose first page shows none still has somewhere to turn to.
  put("https://example.org/sort/blank", 2, listing_page{2, {{"第二页的书", "/post/20.html"}}});
  return site;
}

screen_under_test listing_of(const std::string& link) {
  return [link](session& s) { more_menu(s, link); };
}

TEST(Listing, ShowsEachEntryByItsTitle) {
  memory_site site = site_with_listings();
  expect_golden("listing_menu/first_page", site, listing_of(listing));
  EXPECT_EQ(site.calls, std::vector<std::string>{"listing " + listing + " 1"});
}

TEST(Listing, TurnsToThePageTypedAfterPWhileTheLineShowsItAsTyped) {
  memory_site site = site_with_listings();
  expect_golden("listing_menu/turn_pages", site, listing_of(listing));
  // Page 3 is asked for twice in a row: turning to the page already shown fetches it again.
  EXPECT_EQ(site.calls,
            (std::vector<std::string>{"listing " + listing + " 1", "listing " + listing + " 2",
                                      "listing " + listing + " 7", "listing " + listing + " 3",
                                      "listing " + listing + " 3"}));
}

TEST(Listing, NumbersChooseAmongTheEntriesOfThePageShown) {
  memory_site site = site_with_listings();
  expect_golden("listing_menu/open_book_on_turned_page", site, listing_of(listing));
  // /post/20.html stands on the turned page and not on page 1, so this call proves that the number
  // was looked up in the page on screen.
  EXPECT_EQ(site.calls,
            (std::vector<std::string>{"listing " + listing + " 1", "listing " + listing + " 2",
                                      "book /post/20.html"}));
}

TEST(Listing, AnEntryOpensItsBookAndComesBackWithoutAskingAgain) {
  memory_site site = site_with_listings();
  expect_golden("listing_menu/open_book_and_back", site, listing_of(listing));
  EXPECT_EQ(site.calls,
            (std::vector<std::string>{"listing " + listing + " 1", "book /post/1.html"}));
}

TEST(Listing, AnEntryWithoutALinkPauses) {
  memory_site site = site_with_listings();
  expect_golden("listing_menu/entry_without_link", site, listing_of(listing));
  EXPECT_EQ(site.calls, std::vector<std::string>{"listing " + listing + " 1"});
}

TEST(Listing, LinesThatAreNoPageNumberPause) {
  memory_site site = site_with_listings();
  expect_golden("listing_menu/not_a_command", site, listing_of(listing));
  // Each string takes the place of P2 in the typed lines and must give the same screen. With four
  // entries numbered 0 to 3, 4 is one past the end, and the long run of nines does not fit
  // std::int64_t, which ends near 9.2e18. All runs share one site, so its calls add up: 1 golden
  // run and 8 variants give the 9 below.
  expect_same_as_golden("listing_menu/not_a_command", "P2",
                        {" p2", "p0", "p", "p-1", "pp2", "p99999999999999999999", "4", "cls "},
                        site, listing_of(listing));
  // Page 1 once per run, nothing more.
  EXPECT_EQ(site.calls, std::vector<std::string>(9, "listing " + listing + " 1"));
}

TEST(Listing, AFailedOrEmptyPageClosesTheListing) {
  // Both ways of getting no page, a failed fetch and failure_kind::empty_page, are tried on
  // opening and on turning.
  const std::pair<const char*, std::string> cases[] = {
      {"listing_menu/turn_fails", listing},
      {"listing_menu/turn_to_empty_page", listing},
      {"listing_menu/open_fails", "https://example.org/sort/none"},
      {"listing_menu/open_empty_page", "https://example.org/sort/empty"},
  };
  for (const auto& [name, link] : cases) {
    memory_site site = site_with_listings();
    expect_golden(name, site, listing_of(link));
  }
}

TEST(Listing, APageWithoutEntriesSaysSoAndStillTurns) {
  memory_site site = site_with_listings();
  // A page that loaded with no books is a value, not a failure, which is why this listing stays
  // open where an empty_page would close it.
  expect_golden("listing_menu/page_without_entries", site,
                listing_of("https://example.org/sort/blank"));
}

TEST(Listing, ATypedControlCharacterIsNotEchoedToTheTerminal) {
  memory_site site = site_with_listings();
  // NEL is white space around a number: this turns to page 2, and the line shows what was typed.
  expect_golden("listing_menu/control_character_typed", site, listing_of(listing));
  EXPECT_EQ(site.calls.back(), "listing " + listing + " 2");
}

memory_site site_with_results() {
  memory_site site = small_site();
  // The key has no outer blanks but keeps the inner one, so a lookup succeeds only with the title
  // stripped at its ends.
  site.searches.insert_or_assign(std::pair{std::string("斗 破"), std::int64_t{1}}, first_page());
  site.searches.insert_or_assign(std::pair{std::string("cls"), std::int64_t{1}}, first_page());
  site.searches.insert_or_assign(std::pair{std::string("cls"), std::int64_t{12}},
                                 listing_page{12, {{"第十二页的书", "/post/12.html"}}});
  site.searches.insert_or_assign(std::pair{std::string("无此书"), std::int64_t{1}},
                                 fetch_failure{failure_kind::empty_page, 0, {}});
  return site;
}

TEST(Search, SearchesTheStrippedTitleAndShowsItsResults) {
  memory_site site = site_with_results();
  expect_golden("search/stripped_title", site, search_book);
  EXPECT_EQ(site.calls, std::vector<std::string>{"search 斗 破 1"});
}

TEST(Search, ClsIsATitleAndItsResultsTurnPages) {
  memory_site site = site_with_results();
  expect_golden("search/cls_is_a_title", site, search_book);
  // cls goes to the site as a title here, where the start menu takes it as the command to redraw.
  EXPECT_EQ(site.calls, (std::vector<std::string>{"search cls 1", "search cls 12"}));
}

TEST(Search, ABlankTitleAsksAgain) {
  memory_site site = site_with_results();
  expect_golden("search/blank_title", site, search_book);
  EXPECT_TRUE(site.calls.empty());
}

TEST(Search, NoResultsReturnsToThePrompt) {
  memory_site site = site_with_results();
  expect_golden("search/no_results", site, search_book);
  EXPECT_EQ(site.calls, std::vector<std::string>{"search 无此书 1"});
}

}  // namespace
}  // namespace folvanta::testing
