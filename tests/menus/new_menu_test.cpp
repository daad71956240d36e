// The latest list.
#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/memory_site.h"

namespace folvanta::testing {
namespace {

memory_site site_with_latest() {
  memory_site site = small_site();
  // Entry 0 has a link whose book fails to load, entry 1 opens, and entry 2 has no link; the typed
  // numbers below rely on this order.
  site.latest_books = std::vector<listed_book>{
      {"图后的文字", "/post/missing.html"}, {"第二本", "/post/2.html"}, {"", ""}};
  return site;
}

void latest(session& s) {
  new_menu(s);
}

TEST(LatestList, ListsTheLatestBooks) {
  memory_site site = site_with_latest();
  expect_golden("new_menu/list", site, latest);
  EXPECT_EQ(site.calls, std::vector<std::string>{"latest"});
}

TEST(LatestList, EveryWayOfTypingANumberOpensThatEntry) {
  memory_site site = site_with_latest();
  expect_golden("new_menu/open_failing_book", site, latest);
  EXPECT_EQ(site.calls, (std::vector<std::string>{"latest", "book /post/missing.html"}));
  // All four spellings have the value 0, the last being a full-width digit. They run after the
  // check of site.calls because each run adds its own calls to the same site.
  expect_same_as_golden("new_menu/open_failing_book", "0", {" 0", "+0", "-0", "\uFF10"}, site,
                        latest);
}

TEST(LatestList, ABookOpensAndGoingBackAsksNothingMore) {
  memory_site site = site_with_latest();
  expect_golden("new_menu/open_book_and_back", site, latest);
  EXPECT_EQ(site.calls, (std::vector<std::string>{"latest", "book /post/2.html"}));
}

TEST(LatestList, OtherLinesPause) {
  memory_site site = site_with_latest();
  expect_golden("new_menu/not_a_command", site, latest);
  // Each string takes the place of B in the typed lines. With three entries numbered 0 to 2, 3 is
  // one past the end.
  expect_same_as_golden("new_menu/not_a_command", "B", {"3", "b ", "m"}, site, latest);
  expect_golden("new_menu/entry_without_link", site, latest);
}

TEST(LatestList, AnEmptyListIsNoFailure) {
  memory_site site = site_with_latest();
  site.latest_books = std::vector<listed_book>{};
  expect_golden("new_menu/empty", site, latest);
}

TEST(LatestList, AFailedFetchReturnsAtOnce) {
  memory_site site = site_with_latest();
  // A failure where the test above has an empty vector: the two must stay distinct outcomes.
  site.latest_books = memory_site::not_found();
  expect_golden("new_menu/failed", site, latest);
}

}  // namespace
}  // namespace folvanta::testing
