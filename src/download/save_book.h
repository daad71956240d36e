#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "download/download_observer.h"
#include "download/retry_policy.h"
#include "download/save_result.h"
#include "model/site_model.h"
#include "site/site_settings.h"

namespace folvanta {

// What a save takes from the run: how the site is reached, where files go, what follows a save.
struct save_settings {
  const site_settings& reach;    // as the site's pages are reached
  std::string download_dir;      // the chosen folder; empty for the user's download folder
  bool epub = false;             // a saved book also gets an EPUB beside it
  std::string epub_chinese{};    // the OpenCC configuration that EPUB is converted by; "" none
  bool epub_rar_7z = false;      // that EPUB is also made from a RAR or 7z archive
  site_model* covers = nullptr;  // where that EPUB's cover is fetched from; none: no cover
  retry_settings retry{};        // how a save that fails in a way that may pass is tried again
  std::uint64_t limit_rate = 0;  // bytes per second at most for each save; 0 for no limit
  std::string library_file{};    // the library that records each save; empty when it is off
};

// What a book's save came to: the file, and the EPUB when one was asked for.
struct book_save {
  save_result file;
  std::optional<book_epub> epub{};  // tried only after a file was saved, when asked for
  std::string not_recorded{};       // why the library could not record the save; empty when it did

  bool ok() const { return file.ok() && (!epub || epub->made()); }
  // The line that ends the save for the reader (see result_line).
  std::string line() const { return result_line(file, epub); }
};

// Saves the file of `entry`, picked on the download page `page`, into the download folder, then
// makes its EPUB when the settings ask for one, then records it in the library when there is one.
// `book` is the book's page when it is known: its title names the file when the server does not,
// and the EPUB takes its title, author, description and cover. A save that fails in a way that may
// pass (see retry_policy.h) is tried again after a wait, resuming its .part; Ctrl+C during the wait
// ends it as cancelled. The one way every part of the program saves a book; `observer` is told how
// it goes.
book_save save_book(const save_settings& settings, const download_page& page,
                    const download_entry& entry, const book_detail* book,
                    download_observer& observer);

}  // namespace folvanta
