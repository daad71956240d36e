// The library of saved books on Windows: SQLite built for it, under a folder with a Chinese name
// (SQLite takes UTF-8 names, Windows keeps UTF-16 ones), a save recorded the way a save records
// it, and read back, with its SHA-256 from Windows' own cryptography.
#include <fstream>
#include <optional>
#include <regex>

#include <gtest/gtest.h>

#include "download/library_record.h"
#include "library/library_store.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

TEST(WindowsLibrary, RecordsASaveUnderAChineseFolderAndReadsItBack) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / L"folvanta-书库";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path book = folder / L"星渊剑主.txt";
  std::ofstream(book, std::ios::binary) << "abc";
  // Made by the library with its folder, from the UTF-8 text the settings hold.
  const std::filesystem::path library_file = folder / L"资料" / L"library.sqlite3";

  const download_entry entry{.label = {"TXT", "下载"},
                             .link = "/files/1/a.txt",
                             .kind = download_entry::link_kind::web,
                             .address = "https://site.example/files/1/a.txt"};
  const download_page page{.address = "https://site.example/download/1.html", .entries = {entry}};
  const book_detail detail{.title = "星渊剑主作者：墨归尘",
                           .size = "4.21 MB",
                           .address = "https://site.example/book/1.html"};
  const saved_file file{.path = book, .size = 3, .etag = "\"1-3\""};
  const std::optional<book_epub> no_epub;
  const save_facts facts{"https://site.example", page, entry, &detail, file, no_epub};
  for (int save = 0; save < 2; ++save) {  // saved again: the same record, updated
    const std::optional<std::string> failed = record_in_library(utf8_of(library_file), facts);
    ASSERT_FALSE(failed) << *failed;
  }
  ASSERT_TRUE(std::filesystem::exists(library_file));

  {
    library_result<library_store> library = library_store::open(library_file);
    ASSERT_TRUE(library) << library.failure().message;
    int books = 0;
    ASSERT_TRUE(library->list([&books](const book_record&) { ++books; }));
    EXPECT_EQ(books, 1);
    const library_result<std::optional<book_record>> found =
        library->find("https://site.example/book/1.html");
    ASSERT_TRUE(found && *found);
    const book_record& record = **found;
    EXPECT_EQ(record.id, 1);
    EXPECT_EQ(record.title, "星渊剑主");
    EXPECT_EQ(record.author, "墨归尘");
    EXPECT_EQ(record.entry_label, "TXT 下载");
    EXPECT_EQ(path_from_utf8(record.path), book);
    EXPECT_EQ(record.bytes, 3);
    EXPECT_EQ(record.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(record.etag, "\"1-3\"");
    EXPECT_TRUE(std::regex_match(record.saved_at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << record.saved_at;
  }  // closed, so that its folder can go
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace folvanta
