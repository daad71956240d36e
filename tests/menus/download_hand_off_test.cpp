// The download screen's pick: a web address goes to the desktop's browser, or is saved in the
// terminal when there is no desktop, no browser, or a chosen folder. The page comes from the site
// held in memory; the files from a real HTTPS server.
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/interrupt.h"
#include "support/environment.h"
#include "support/fake_link_handler.h"
#include "support/fault_server.h"
#include "support/golden.h"
#include "support/https_fixture.h"
#include "support/memory_site.h"

namespace folvanta::testing {
namespace {

class DownloadPick : public ::testing::Test {
 protected:
  DownloadPick() {
    site.download_pages.insert_or_assign("/download/7.html",
                                         download_page_with_every_entry(server.origin()));
    server.serve_file("/files/1/a.txt", {.content = "第一章"});
    server.serve_file(
        "/files/b.txt",
        {.content = "第二章",
         .headers = {{"Content-Disposition", "attachment; filename*=UTF-8''%E4%B9%A6.txt"}}});
  }

  // How a saved file reaches the server, and the parts of the output that differ between runs.
  run_setting setting(const std::filesystem::path& folder) const {
    run_setting chosen;
    chosen.reach.origin = server.origin();
    chosen.reach.ca_certificates = server.ca_certificates();
    chosen.placeholders = {{"«folder»", folder.string()}, {"«origin»", server.origin()}};
    return chosen;
  }

  static screen_under_test downloads(const std::string& chosen_folder = {}) {
    return [chosen_folder](session& s) {
      s.download_dir = chosen_folder;
      download_menu(s, "/download/7.html");
    };
  }

  https_fixture server;
  memory_site site = small_site();
};

TEST_F(DownloadPick, APickHandsTheWebAddressToTheBrowserAndReturns) {
  {
    fake_link_handler handler;
    expect_golden("download_menu/pick_hands_off", site, downloads());
  }
  const std::pair<const char*, std::string> cases[] = {
      {"0", "/files/1/a.txt"},    {" 1", "/files/b.txt"},   {"+1", "/files/b.txt"},
      {"\uFF11", "/files/b.txt"}, {"3", "/download/d.txt"},  // the address, not the link as given
  };
  for (const auto& [typed, path] : cases) {
    fake_link_handler handler;
    expect_same_as_golden("download_menu/pick_hands_off", "0", {typed}, site, downloads());
    EXPECT_EQ(handler.arguments(), std::vector<std::string>{server.origin() + path}) << typed;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(DownloadPick, OnlyWebAddressesReachTheBrowser) {
  const std::pair<const char*, const char*> cases[] = {
      {"download_menu/refuses_missing_link", "4"},
      {"download_menu/refuses_other_schemes", "5"},
      {"download_menu/refuses_files", "6"},
      {"download_menu/refuses_too_long", "7"},
  };
  fake_link_handler handler;
  for (const auto& [name, typed] : cases) expect_golden(name, site, downloads());
  EXPECT_FALSE(handler.started());
}

TEST_F(DownloadPick, WithoutABrowserTheFileIsSavedInstead) {
  no_link_handler nothing;
  expect_golden("download_menu/no_browser_saves", site, downloads(),
                setting(nothing.session().downloads()));
}

// A handler that starts, then fails at once (xdg-open finding no browser), gives way too.
TEST_F(DownloadPick, ABrowserThatFailsToStartGivesWayToSaving) {
  fake_link_handler failing(handler_ending::fails);
  expect_golden("download_menu/no_browser_saves", site, downloads(),
                setting(failing.session().downloads()));
}

TEST_F(DownloadPick, WithoutADesktopAPickSavesTheFileToTheDownloadFolder) {
  const user_session headless(user_session::no_desktop);
  for (const char* name : {"download_menu/no_desktop_saves", "download_menu/no_desktop_saves_named",
                           "download_menu/saving_refuses_other_schemes"}) {
    expect_golden(name, site, downloads(), setting(headless.downloads()));
  }
  EXPECT_EQ(server.requests().back().headers.find("Referer")->second,
            server.origin() + "/download/7.html");
}

TEST_F(DownloadPick, AChosenFolderTakesThePickEvenOnADesktop) {
  fake_link_handler handler;
  const temporary_folder chosen;
  const std::string folder = (chosen.path() / "书库").string();
  expect_golden("download_menu/chosen_folder_saves", site, downloads(folder), setting(folder));
  expect_golden("download_menu/chosen_folder_fails", site, downloads(folder), setting(folder));
  EXPECT_FALSE(handler.started());
}

// With EPUBs asked for, the pause says where the EPUB went in the same line.
TEST_F(DownloadPick, AChosenFolderGetsTheEpubBesideTheSavedBook) {
  const temporary_folder chosen;
  expect_golden(
      "download_menu/chosen_folder_saves_epub", site,
      [&chosen](session& s) {
        s.download_dir = chosen.path().string();
        s.epub = true;
        download_menu(s, "/download/7.html");
      },
      setting(chosen.path()));
  EXPECT_TRUE(std::filesystem::exists(chosen.path() / "a.epub"));
}

TEST_F(DownloadPick, TheFileIsAskedForAtTheAddressTheBrowserWouldHaveBeenGiven) {
  download_page page;
  page.address = server.origin() + "/download/8.html";
  page.entries = {
      {{"A"},
       " /files/a b|{x}'$&.txt?q=书^`#片|\n",
       download_entry::link_kind::web,
       server.origin() + "/files/a%20b%7C%7Bx%7D'$&.txt?q=%E4%B9%A6%5E%60#%E7%89%87%7C"}};
  site.download_pages.insert_or_assign("/download/8.html", page);
  no_link_handler nothing;
  expect_golden(
      "download_menu/saved_from_the_address_given", site,
      [](session& s) { download_menu(s, "/download/8.html"); },
      setting(nothing.session().downloads()));
  EXPECT_EQ(server.targets().back(), "/files/a%20b%7C%7Bx%7D'$&.txt?q=%E4%B9%A6%5E%60");
}

TEST_F(DownloadPick, CtrlCStopsTheDownloadAloneAndTheBookScreenComesBack) {
  const platform::interrupt_handling signals;
  fault_server stalling(fault::stall, server.authority());
  download_page page;
  page.address = server.origin() + "/download/1.html";
  page.entries = {
      {{"全集"}, "/book.txt", download_entry::link_kind::web, stalling.origin() + "/book.txt"}};
  site.download_pages.insert_or_assign("/download/1.html", page);
  const temporary_folder chosen;
  const std::filesystem::path part = chosen.path() / "book.txt.part";
  // Ctrl+C once the file has begun to arrive, while the server holds back the rest.
  std::thread reader_presses_ctrl_c([&] {
    for (int waited = 0; waited < 6000 && !std::filesystem::exists(part); ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (std::filesystem::exists(part)) kill(getpid(), SIGINT);
  });
  run_setting reach = setting(chosen.path());
  // Before the origin, which could be the start of it.
  reach.placeholders.insert(reach.placeholders.begin(), {"«stalling»", stalling.origin()});
  expect_golden(
      "download_menu/ctrl_c_keeps_part", site,
      [&](session& s) {
        s.download_dir = chosen.path().string();
        detail_menu(s, "/post/1.html");
      },
      reach);
  reader_presses_ctrl_c.join();
  std::ifstream kept(part);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "<html>");
}

}  // namespace
}  // namespace folvanta::testing
