// An update that breaks off while its new version comes, through the real program: Ctrl+C in the
// middle of the body, and a disk that fills while the .part is written (a file-size limit on the
// program stands in for the full disk, which needs no root to set). Either way the saved file, its
// record and the library file are as they were.
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "library/library_store.h"
#include "support/child_process.h"
#include "support/https_fixture.h"
#include "support/sample_site.h"
#include "support/temporary_folder.h"

namespace folvanta::testing {
namespace {

using namespace std::chrono_literals;

// A TXT of `chapters` headed chapters, each with a paragraph of `width` characters.
std::string book_text(int chapters, std::size_t width) {
  std::string text = "《星渊剑主》\n\n";
  for (int n = 1; n <= chapters; ++n) {
    text += "第" + std::to_string(n) + "章　风起\n\n　　" + std::string(width, 'x') + "\n\n";
  }
  return text;
}

bool has_part(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".part") return true;
  }
  return false;
}

std::string integrity_of(const std::filesystem::path& file) {
  sqlite3* database = nullptr;
  sqlite3_open_v2(file.string().c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* check = nullptr;
  sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &check, nullptr);
  std::string result;
  if (sqlite3_step(check) == SQLITE_ROW) {
    result = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
  }
  sqlite3_finalize(check);
  sqlite3_close(database);
  return result;
}

// How the update is broken off.
struct break_off {
  const char* name;
  bool ctrl_c;                  // SIGINT once the .part is there, its body still coming
  const char* file_size_limit;  // for prlimit --fsize; empty for none
  int status;
  const char* says;  // in the book's line
};

const break_off cases[] = {
    {"ctrl_c", true, "", 130, "Ctrl+C"},
    {"full_disk", false, "131072", 6, "文件超过了系统允许的大小"},
};

TEST(LibraryFaults, AnUpdateBrokenOffLeavesTheSavedFileAndTheLibraryAsTheyWere) {
  for (const break_off& fault : cases) {
    SCOPED_TRACE(fault.name);
    https_fixture server;
    const temporary_folder home;
    const std::filesystem::path books = home.path() / "books";
    const std::filesystem::path saved = books / "星渊剑主.txt";
    const std::filesystem::path library = home.path() / "library.sqlite3";
    std::filesystem::create_directories(books);
    std::ofstream(saved, std::ios::binary) << book_text(3, 100);
    const std::string before = file_contents(saved);
    {
      auto store = library_store::open(library);
      ASSERT_TRUE(store);
      ASSERT_TRUE(store->record_save({.origin = server.origin(),
                                      .book_link = server.origin() + "/post/1.html",
                                      .downloads = server.origin() + "/download/1.html",
                                      .file_link = server.origin() + "/files/1.txt",
                                      .title = "星渊剑主",
                                      .path = saved.string()}));
    }
    // The new version: longer than the limit; dripped one byte at a time for Ctrl+C to come.
    const std::string grown = book_text(40, 6000);
    if (fault.ctrl_c) {
      server.serve("/files/1.txt", {.body = grown, .content_type = "text/plain", .drip = 20ms});
    } else {
      server.serve_file("/files/1.txt", {.content = grown, .headers = {{"ETag", "\"v2\""}}});
    }
    const std::vector<std::string> settings = {"--library",     library.string(), "--site",
                                               server.origin(), "--ca-file",      server.ca_file()};
    const auto listed = [&] {
      std::vector<std::string> arguments = {"library", "--json"};
      arguments.insert(arguments.end(), settings.begin(), settings.end());
      return run_in_empty_home(home, FOLVANTA_E2E_PROGRAM, arguments).output;
    };
    const std::string record_before = listed();

    std::vector<std::string> arguments = {FOLVANTA_E2E_PROGRAM, "update", "1"};
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    if (*fault.file_size_limit != '\0') {
      arguments.insert(arguments.begin(),
                       {"/usr/bin/prlimit", std::string("--fsize=") + fault.file_size_limit});
    }
    const std::string program = arguments.front();
    arguments.erase(arguments.begin());
    child_process update(program_in_empty_home(home, program, arguments), true);
    update.type("");
    if (fault.ctrl_c) {
      const auto since = std::chrono::steady_clock::now();
      while (!has_part(books)) {
        ASSERT_LT(std::chrono::steady_clock::now() - since, 30s);
        std::this_thread::sleep_for(10ms);
      }
      kill(update.pid(), SIGINT);
    }
    const std::string output = update.read_all_output();
    EXPECT_EQ(update.wait(), fault.status) << file_contents(home.path() / "errors.txt");
    EXPECT_NE(output.find(fault.says), std::string::npos) << output;
    EXPECT_TRUE(has_part(books));  // what came, for the next update to resume or start over
    EXPECT_EQ(file_contents(saved), before);
    EXPECT_EQ(listed(), record_before);
    EXPECT_EQ(integrity_of(library), "ok");
  }
}

}  // namespace
}  // namespace folvanta::testing
