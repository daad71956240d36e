// The start menu and the category list, driven as a user drives them.
#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/memory_site.h"

namespace folvanta::testing {
namespace {

TEST(StartMenu, Transcripts) {
  const char* const cases[] = {
      "start_menu/quit",            // quits without asking the site for anything
      "start_menu/cls_and_pauses",  // cls redraws; other lines pause, the paused line is dropped
      "start_menu/search_and_back",
      "start_menu/load_and_browse",  // categories, one opened and left, an unreachable number
  };
  for (const char* name : cases) {
    memory_site site = small_site();
    expect_golden(name, site, run_program);
  }
}

TEST(StartMenu, OnlyTheLoadAsksTheSiteAndOnlyOnce) {
  memory_site site = small_site();
  expect_golden("start_menu/load_and_browse", site, run_program);
  EXPECT_EQ(site.calls, std::vector<std::string>{"categories"});
}

TEST(StartMenu, AFailedLoadShowsItsLineAndAnEmptyCategoryList) {
  memory_site site = small_site();
  site.home = memory_site::not_found();
  expect_golden("start_menu/failed_load", site, run_program);
}

// Titles come from the page: what could drive the terminal is replaced before it is shown.
TEST(StartMenu, PageTextCannotDriveTheTerminal) {
  memory_site site;
  category hostile;
  hostile.title = "\x1b]0;owned\x07\u009B31m\u202E";
  site.home = std::vector<category>{hostile};
  expect_golden("start_menu/hostile_title", site, run_program);
}

TEST(StartMenu, EveryWayOfTypingANumberOpensTheSameCategory) {
  memory_site site = small_site();
  const golden_transcript golden = read_golden("start_menu/open_second_category");
  expect_golden("start_menu/open_second_category", site, run_program);
  for (const char* typed : {" 1 ", "+1", "01", "\uFF11"}) {
    std::string variant = golden.typed;
    variant.replace(variant.find("1\n"), 1, typed);
    EXPECT_EQ(compact_clears(run_with_input(variant, site, run_program)),
              compact_clears(golden.expected))
        << typed;
  }
}

}  // namespace
}  // namespace folvanta::testing
