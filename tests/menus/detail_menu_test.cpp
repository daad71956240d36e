// The book detail screen: title, size and description of one book.
#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/memory_site.h"

namespace folvanta::testing {
namespace {

// Opens the detail screen for one link on a site held in memory, then compares the output with a
// golden transcript and, in several tests, the requests with site.calls. Tests that need an
// unusual book put it into their own small_site() before the screen runs, under the link they then
// open. The returned function holds its own copy of the link, so a temporary string may be passed.
screen_under_test book(const std::string& link) {
  return [link](session& s) { detail_menu(s, link); };
}

TEST(DetailMenu, ShowsTitleSizeAndDescription) {
  memory_site site = small_site();
  expect_golden("detail_menu/book", site, book("/post/1.html"));
  EXPECT_EQ(site.calls, (std::vector<std::string>{"book /post/1.html"}));
}

TEST(DetailMenu, AFailedFetchSaysWhyAndReturnsAtOnce) {
  const std::pair<const char*, fetch_failure> cases[] = {
      {"detail_menu/failed_status", {failure_kind::http_status, 500, {}}},
      {"detail_menu/failed_no_response",
       {failure_kind::no_response, 0, "Couldn't connect to server"}},
      {"detail_menu/failed_cancelled", {failure_kind::cancelled, 0, "已取消 (Ctrl+C)"}},
      {"detail_menu/failed_empty_page", {failure_kind::empty_page, 0, {}}},
  };
  for (const auto& [name, failure] : cases) {
    memory_site site = small_site();
    // A failure takes the book's place under the same link. The site is made anew for each case,
    // so the log checked below holds that case's single request.
    site.books.insert_or_assign("/post/1.html", failure);
    expect_golden(name, site, book("/post/1.html"));
    EXPECT_EQ(site.calls, std::vector<std::string>{"book /post/1.html"}) << name;
  }
}

TEST(DetailMenu, AnEmptyBookStillShowsEveryLine) {
  memory_site site = small_site();
  site.books.insert_or_assign("/post/empty.html", book_detail{});
  expect_golden("detail_menu/empty_book", site, book("/post/empty.html"));
}

TEST(DetailMenu, TheSizeIsWrittenAsTheSiteGivesIt) {
  memory_site site = small_site();
  book_detail odd;
  odd.title = "上下";
  // Two ideographic spaces before the size and a line break after it, to show that neither is
  // trimmed.
  odd.size = "\u3000\u30003 MB\n";
  odd.description = {"只有一段"};
  site.books.insert_or_assign("/post/odd.html", odd);
  expect_golden("detail_menu/size_with_line_break", site, book("/post/odd.html"));
}

TEST(DetailMenu, CommandsAreExact) {
  memory_site site = small_site();
  expect_golden("detail_menu/not_a_command", site, book("/post/1.html"));
  expect_same_as_golden("detail_menu/not_a_command", "D", {" d", "d ", "b ", "0", "cls "}, site,
                        book("/post/1.html"));
}

TEST(DetailMenu, EachDownloadAsksForItsPageAndBackRedrawsWithoutAskingAgain) {
  memory_site site = small_site();
  book_detail empty_downloads = *site.books.at("/post/1.html");
  // Only the first link is followed: both requests in the log below name empty.html and none names
  // second.html. The book itself is asked for once, while its download page is asked for again on
  // each d.
  empty_downloads.download_links = {"/download/empty.html", "/download/second.html"};
  site.books.insert_or_assign("/post/1.html", empty_downloads);
  site.download_pages.insert_or_assign("/download/empty.html", download_page{});
  expect_golden("detail_menu/download_twice", site, book("/post/1.html"));
  EXPECT_EQ(site.calls,
            (std::vector<std::string>{"book /post/1.html", "downloads /download/empty.html",
                                      "downloads /download/empty.html"}));
}

TEST(DetailMenu, DownloadWithoutALinkPausesAndAsksNothing) {
  memory_site site = small_site();
  expect_golden("detail_menu/no_download_link", site, book("/post/2.html"));
  EXPECT_EQ(site.calls, std::vector<std::string>{"book /post/2.html"});
}

}  // namespace
}  // namespace folvanta::testing
