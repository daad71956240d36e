// Every successful save is recorded in the library, as `get` saves against a real HTTPS server on
// 127.0.0.1 and a real SQLite file: what is kept, one record per book however often it is saved,
// and a library that cannot record which leaves the save as it was.
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "library/library_store.h"
#include "model/live_site.h"
#include "settings/layout_file.h"
#include "support/https_fixture.h"
#include "support/temporary_folder.h"

namespace folvanta {
namespace {

// Runs `get` against pages served by the fixture, then reopens the library file and compares what
// it holds with what was served. The pages form a chain, from post to download page to text file,
// and each step supplies part of the record. The library path is passed on each call, so one test
// can hand over a path where no database can exist. This text is both the file served and the
// source of the expected size and chapters.
const std::string novel =
    "第1章 出山\n\u3000\u3000少年出山。\n第2章 入城\n\u3000\u3000少年入城。\n";
// Served as Last-Modified and expected back letter for letter, not in a parsed form.
const std::string date = "Wed, 16 Dec 2026 08:00:00 GMT";

class LibraryRecord : public ::testing::Test {
 protected:
  LibraryRecord() {
    // Title and author share one heading, and the record must hold them apart, split at 作者：.
    server.serve_page("/post/1.html",
                      "<h1>山外青山作者：无名氏</h1><div id=\"content\"><div></div><div><p></p>"
                      "<p>\u3000\u3000小说文件大小：3 MB<br/>少年出山。</p></div></div>"
                      "<div class=\"pagefujian\"><div class=\"down_2\">"
                      "<a title=\"点击下载\" href=\"/download/1.html\">下载</a></div></div>");
    server.serve_page("/download/1.html",
                      "<div class=\"panel\"><div class=\"panel-body\"><span class=\"downfile\">"
                      "<a href=\"/files/book.txt\">TXT 下载</a></span></div></div>");
    server.serve_file("/files/book.txt",
                      {.content = novel, .headers = {{"ETag", "\"v1\""}, {"Last-Modified", date}}});
  }

  // Runs one save into the shared folder, so a second call meets the file left by the first. The
  // error text is cleared at the start and afterwards belongs to the latest run alone.
  exit_status get(const std::string& link, const std::filesystem::path& library) {
    const command_request request{"get", {link}, 1, 0, false};
    std::ostringstream out;
    err.str("");
    command_context context{
        site, client.settings(), folder.path().string(), request, out, err, false, false};
    context.library_file = library.string();
    return run_command(context);
  }

  // EXPECT is used because ASSERT cannot return from a function with a result. A library that
  // fails to open therefore marks the test as failed and gives an empty list.
  std::vector<book_record> books(const std::filesystem::path& library) {
    std::vector<book_record> listed;
    auto store = library_store::open(library);
    EXPECT_TRUE(store.ok());
    if (store) store->list([&](const book_record& book) { listed.push_back(book); });
    return listed;
  }

  static site_settings settings_for(const testing::https_fixture& server) {
    site_settings settings;
    settings.origin = server.origin();
    settings.ca_certificates = server.ca_certificates();
    settings.prefetch = false;
    return settings;
  }

  // Order matters here: members are built from top to bottom, the client needs the running
  // server's origin and certificates, and the site needs the client.
  testing::https_fixture server;
  site_client client{settings_for(server)};
  live_site site{client, built_in_layout()};
  testing::temporary_folder folder;
  testing::temporary_folder data;
  std::ostringstream err;
};

TEST_F(LibraryRecord, ASaveIsRecordedOnceWithWhatItKnows) {
  const auto library = data.path() / "library.sqlite3";
  ASSERT_EQ(get("/post/1.html", library), exit_status::success) << err.str();
  std::vector<book_record> listed = books(library);
  ASSERT_EQ(listed.size(), 1u);
  auto store = library_store::open(library);
  const auto found = store->find(listed[0].id);
  // Two separate questions: ok() tells whether the lookup worked, has_value() whether it found a
  // record. Both must hold before the double dereference below.
  ASSERT_TRUE(found.ok() && found->has_value());
  // Refers into found, which outlives the second save, so its id can still be compared with the
  // later record.
  const book_record& book = **found;
  EXPECT_EQ(book.origin, server.origin());
  // The command and the pages give relative links; the record holds them completed with the
  // origin.
  EXPECT_EQ(book.link, server.origin() + "/post/1.html");
  EXPECT_EQ(book.downloads, server.origin() + "/download/1.html");
  EXPECT_EQ(book.file_link, server.origin() + "/files/book.txt");
  EXPECT_EQ(book.entry_label, "TXT 下载");
  EXPECT_EQ(book.title, "山外青山");
  EXPECT_EQ(book.author, "无名氏");
  EXPECT_EQ(book.path, (folder.path() / "book.txt").string());
  EXPECT_EQ(book.bytes, static_cast<std::int64_t>(novel.size()));
  EXPECT_EQ(book.etag, "\"v1\"");
  EXPECT_EQ(book.last_modified, date);
  // Only the heading lines are kept, in file order, without the indented text between them.
  EXPECT_EQ(book.chapters, (std::vector<std::string>{"第1章 出山", "第2章 入城"}));

  // Saved again, the same book keeps its one record, now at the new file.
  ASSERT_EQ(get("/post/1.html", library), exit_status::success) << err.str();
  listed = books(library);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, book.id);
  // book.txt is already taken, so the second save gets a number and the record's path follows it.
  EXPECT_EQ(listed[0].path, (folder.path() / "book (1).txt").string());
}

TEST_F(LibraryRecord, ALibraryThatCannotRecordLeavesTheSaveAsItWas) {
  const auto library = data.path() / "library.sqlite3";
  std::filesystem::create_directories(library);  // no database can be made there
  // Failing to record does not change the exit status; it shows only in the error text.
  EXPECT_EQ(get("/post/1.html", library), exit_status::success);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "book.txt"));
  // Only the opening is compared, as the reason after it is not fixed by this test.
  EXPECT_TRUE(err.str().starts_with("folvanta: the library could not record the save: "))
      << err.str();
}

}  // namespace
}  // namespace folvanta
