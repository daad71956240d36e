#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "download/download_observer.h"
#include "download/save_result.h"
#include "site/site_settings.h"
#include "site/transfer.h"

namespace folvanta {

struct download_request {
  std::string address;           // the file's absolute http or https address
  std::string referer;           // the download page it was picked on
  std::string title;             // the book's title: the file's name when nothing better is known
  std::filesystem::path folder;  // where it goes; made when missing
  // The whole file is left as its .part, with its resume record (a later save of the same address
  // finishes it without fetching it again): the caller decides where it goes.
  bool leave_part = false;
  std::uint64_t limit_rate = 0;  // bytes per second at most; 0 for no limit
};

// Saves the file at `request.address` into `request.folder` as NAME.part, then flushes it to disk
// and renames it to NAME, never over another file. A .part that an earlier attempt at the same
// address left is resumed only when the server still has the same version of the file (the same
// validator and length); otherwise the file is fetched whole. What resuming needs is kept in the
// state folder (platform::state_folder()). Redirects are followed here, at most 5, http and https
// only, each request carrying the Referer a browser would send. Ctrl+C stops this download alone
// and keeps the .part. Reaches the server with the user-agent, CA file, proxy and timeouts of
// `settings`, on a connection of its own; tells `observer` how it goes.
save_result save_file(const site_settings& settings, const download_request& request,
                      download_observer& observer);

class file_transfer;

// save_file a step at a time, on `runner` beside other transfers: the first request goes out when
// it is made, and it moves on whenever the runner does. On HTTP/2 it shares the runner's
// connection to its host. `settings` and `observer` must outlive it; dropped before it has
// finished, it leaves its .part as Ctrl+C does.
class file_save {
 public:
  file_save(const site_settings& settings, download_request request, download_observer& observer,
            transfer_runner& runner);
  ~file_save();
  file_save(const file_save&) = delete;
  file_save& operator=(const file_save&) = delete;

  bool finished() const;
  // How it ended; once, when finished.
  save_result take_result();

 private:
  std::unique_ptr<file_transfer> transfer_;
};

}  // namespace folvanta
