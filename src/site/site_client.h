#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "platform/interrupt.h"
#include "site/curl_handles.h"
#include "site/fetch_result.h"
#include "site/file_check.h"
#include "site/site_settings.h"
#include "site/transfer.h"
#include "text/encoding.h"

namespace folvanta {

// Initialises libcurl and libxml2 for the lifetime of the run, and cleans them up after.
class site_libraries {
 public:
  site_libraries();
  ~site_libraries();
  site_libraries(const site_libraries&) = delete;
  site_libraries& operator=(const site_libraries&) = delete;
};

// Ordered name and value pairs, sent as the address's form-encoded query.

// A page as it arrived: its text, decoded as UTF-8, and where it ended after redirects (the base of
// its links).
struct fetched_page {
  std::string text;
  std::string address;
};

// The run's one HTTPS client. Every page transfer goes through one libcurl multi handle, driven
// by the thread that calls it, so all of them share one connection to the site and its TLS
// session: on HTTP/2 as streams side by side, on HTTP/1.1 one after the other. It writes nothing
// anywhere: failures are values. Saves may run on the same multi handle (transfer_runner): they
// move on whenever a page is waited for, and share the site's connection.
class site_client final : public transfer_runner {
 public:
  explicit site_client(site_settings settings);

  const std::string& origin() const { return settings_.origin; }
  // How pages' bytes are read: UTF-8 unless the site says otherwise.
  void set_page_encoding(text_encoding encoding) { page_encoding_ = encoding; }

  // How the site is reached: what a download of its files reaches it with too.
  const site_settings& settings() const { return settings_; }

  // One GET of `address` (plus `params` as its query). The page when the status is 200, otherwise
  // why not. Ctrl+C while it runs stops it, as a `cancelled` failure.
  fetched<fetched_page> fetch_page(std::string_view address);

  // One GET of `address` for a file that is no page (an image): its body as it came, not decoded,
  // when the status is 200 and it holds at most `size_limit` bytes; otherwise why not. On the
  // pages' connection and with their timeouts; Ctrl+C stops it as fetch_page.
  fetched<std::string> fetch_bytes(std::string_view address, std::size_t size_limit);

  // Starts fetching `address` ahead of need, when fetching ahead is on, the address is on the
  // site's origin and nothing else is being fetched ahead. Writes nothing. It moves on while the
  // client is driven: by continue_fetching_ahead and by every fetch_page. The next fetch_page of
  // the same address takes the result (or waits for it) exactly as if it had fetched it then; a
  // result that ended without an HTTP response is dropped there and the page fetched anew.
  void fetch_ahead(std::string_view address);

  // Asks about every file at once, as HEADs side by side on the multi handle: on HTTP/2 streams on
  // one connection, on HTTP/1.1 one after another on one connection. One answer per request, in
  // order; Ctrl+C ends those not yet answered as `cancelled`.
  std::vector<fetched<file_check_answer>> check_files(std::span<const file_check_request> files);

  // Moves a page being fetched ahead on while the run waits for something else (the reader):
  // until it has arrived, `wake` (a descriptor; -1 for none) can be read, or `longest` has passed.
  // Whether one is still on its way.
  bool continue_fetching_ahead(std::chrono::milliseconds longest, int wake = -1);

  // transfer_runner: a transfer of another owner (a save) beside the pages'.
  void start(CURL* easy, transfer_owner& owner) override;
  void abandon(CURL* easy) override;
  void move_on(std::chrono::milliseconds longest) override;
  // 1 unless raised.
  void allow_connections_per_host(long count) override;

  ~site_client();
  site_client(const site_client&) = delete;
  site_client& operator=(const site_client&) = delete;

 private:
  struct page_ahead;
  struct file_check_transfer;

  std::unique_ptr<file_check_transfer> prepare_file_check(const file_check_request& file);
  easy_handle make_page_handle();
  // `what` names the body in a failure's reason.
  page_response perform(const std::string& full_address, const platform::stoppable_transfer& stop,
                        std::size_t cap, std::string_view what);
  std::optional<page_response> take_fetched_ahead(const std::string& full_address,
                                                  const platform::stoppable_transfer& stop);
  bool holds_up(const transfer& wanted) const;
  bool held_up_too_long(transfer::clock::time_point waiting_since) const;
  void drop_fetched_ahead();

  site_settings settings_;
  text_encoding page_encoding_ = text_encoding::utf8;
  header_list headers_;
  share_handle share_;  // the TLS session, for a connection made anew
  multi_handle multi_;
  easy_handle wanted_handle_;  // the page a screen waits for
  easy_handle ahead_handle_;   // the page fetched ahead of need
  std::unique_ptr<page_ahead> ahead_;
};

}  // namespace folvanta
