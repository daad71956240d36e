#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "download/download_observer.h"
#include "download/retry_policy.h"
#include "download/save_file.h"
#include "download/save_result.h"
#include "model/site_model.h"
#include "platform/interrupt.h"
#include "site/site_settings.h"
#include "site/transfer.h"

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

// save_book in its two halves, for saves side by side on one runner: the file with its retries
// (book_file_save), then what follows a saved file (after_file_saved).

// The request that saves `entry`'s file into the download folder.
download_request book_request(const save_settings& settings, const download_page& page,
                              const download_entry& entry, const book_detail* book);

// A file's save with its retries, a step at a time: each attempt moves on `runner`; between them
// it waits without holding anything up. Ctrl+C during a wait ends it as cancelled. `settings` and
// `observer` must outlive it.
class book_file_save {
 public:
  using clock = std::chrono::steady_clock;

  book_file_save(const save_settings& settings, download_request request,
                 download_observer& observer, transfer_runner& runner);
  // Moves on after the runner has: takes a finished attempt, or starts the next one when its wait
  // is over.
  void move_on();
  bool finished() const { return result_.has_value(); }
  // When the next attempt is due, while it waits for one.
  std::optional<clock::time_point> waiting_until() const;
  // How it ended; once, when finished.
  save_result take_result() { return std::move(*result_); }

 private:
  void wait_or_end(save_result result);

  const save_settings& settings_;
  const download_request request_;
  download_observer& observer_;
  transfer_runner& runner_;
  platform::stoppable_transfer stop_;  // Ctrl+C in a wait
  std::optional<file_save> attempt_;
  int retries_ = 0;
  save_failure last_failure_{};
  std::optional<clock::time_point> next_attempt_at_;
  std::optional<save_result> result_;
};

// What follows a file's save, as save_book does it: the EPUB, then the library's record.
book_save after_file_saved(const save_settings& settings, const download_page& page,
                           const download_entry& entry, const book_detail* book,
                           download_observer& observer, save_result file);

}  // namespace folvanta
