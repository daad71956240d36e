// The download screen: a book's download entries, and the entries it refuses to open or save.
#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/memory_site.h"

namespace folvanta::testing {
namespace {

screen_under_test downloads(const std::string& link) {
  return [link](session& s) { download_menu(s, link); };
}

// A pick saves (and so refuses what it cannot save) when the reader chose a folder, whatever the
// desktop.
screen_under_test downloads_saving(const std::string& link) {
  return [link](session& s) {
    s.download_dir = "folder chosen by the reader";
    download_menu(s, link);
  };
}

memory_site site_with_entries() {
  memory_site site = small_site();
  site.download_pages.insert_or_assign("/download/7.html",
                                       download_page_with_every_entry("https://example.org"));
  return site;
}

TEST(DownloadMenu, ListsEachEntryAsTheListOfItsLabelPieces) {
  memory_site site = site_with_entries();
  expect_golden("download_menu/entries", site, downloads("/download/7.html"));
  EXPECT_EQ(site.calls, std::vector<std::string>{"downloads /download/7.html"});
}

TEST(DownloadMenu, LinesThatChooseNoEntryPause) {
  memory_site site = site_with_entries();
  expect_golden("download_menu/not_a_command", site, downloads("/download/7.html"));
  expect_same_as_golden("download_menu/not_a_command", "8", {"-1", "1.0", "b ", "B", ""}, site,
                        downloads("/download/7.html"));
}

TEST(DownloadMenu, AFailedFetchReturnsAtOnce) {
  memory_site site = site_with_entries();
  expect_golden("download_menu/failed", site, downloads("/download/404.html"));
}

TEST(DownloadMenu, EntriesThatCannotBeSavedAreRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"download_menu/saving_refuses_missing_link", "4"},
      {"download_menu/saving_refuses_other_schemes", "5"},
      {"download_menu/saving_refuses_too_long", "7"},
  };
  for (const auto& [name, typed] : cases) {
    memory_site site = site_with_entries();
    expect_golden(name, site, downloads_saving("/download/7.html"));
    EXPECT_EQ(site.calls, std::vector<std::string>{"downloads /download/7.html"}) << typed;
  }
}

}  // namespace
}  // namespace folvanta::testing
