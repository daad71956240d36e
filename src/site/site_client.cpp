#include "site/site_client.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include <libxml/parser.h>

#include "site/curl_url.h"
#include "site/web_address.h"
#include "text/unicode.h"

namespace folvanta {
namespace {

// The full address as it is sent, or the reason why it is no address.
std::optional<std::string> build_address(std::string_view address, std::string& reason) {
  curl_url_handle url(curl_url());
  if (!url) {
    reason = "out of memory";
    return std::nullopt;
  }
  // The address as a browser sends it (blanks and non-ASCII letters percent-encoded, the host in
  // punycode). One a browser refuses is given to libcurl as it is, so that libcurl names the fault
  // when it refuses it too.
  const std::optional<std::string> web_address = parse_web_address(address);
  CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL,
                              web_address ? web_address->c_str() : std::string(address).c_str(), 0);
  if (rc == CURLUE_OK && !web_address) {
    reason = "不是有效的 http 或 https 网址";
    return std::nullopt;
  }
  if (rc != CURLUE_OK) {
    reason = curl_url_strerror(rc);
    return std::nullopt;
  }
  std::optional<std::string> full_address = url_part(url.get(), CURLUPART_URL);
  if (!full_address) reason = "invalid address";
  return full_address;
}

}  // namespace

site_libraries::site_libraries() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  xmlInitParser();
}

site_libraries::~site_libraries() {
  xmlCleanupParser();
  curl_global_cleanup();
}

namespace {

using namespace std::chrono_literals;

// A page fetched ahead that holds up a wanted page for this long (on HTTP/1.1, where the wanted
// page waits for the one connection) is dropped, so that page goes out on a new connection instead
// of waiting behind it: whether or not its bytes trickle, as a server can drip one now and then.
constexpr auto held_up_at_most = 1s;

// How long a wait for a transfer lasts at most between checks of Ctrl+C and the clocks.
constexpr auto check_interval = 100ms;

constexpr std::string_view cancelled_reason = "已取消 (Ctrl+C)";

bool was_cancelled(const transfer& progress) {
  return progress.stop && progress.stop->stop_requested();
}

// `what` names the body: "页面" for a page, "图片" for an image.
std::string failure_reason(const transfer& progress, const page_response& response,
                           const site_settings& settings, std::string_view what) {
  if (was_cancelled(progress)) return std::string(cancelled_reason);
  if (progress.overdue) {
    return std::string(what) + "在 " + std::to_string(settings.page_deadline.count()) +
           " 秒内没有读完";
  }
  if (progress.stall.stalled()) {
    return "连接停滞, " + std::to_string(settings.stall_timeout.count()) + " 秒内没有收到数据";
  }
  if (progress.over_cap) {
    return std::string(what) + "超过 " + std::to_string(progress.cap / (1024 * 1024)) + " MiB 上限";
  }
  return response.reason;
}

void describe_failure(const transfer& progress, page_response& response,
                      const site_settings& settings, std::string_view what) {
  response.reason = failure_reason(progress, response, settings, what);
  response.kind = was_cancelled(progress) ? failure_kind::cancelled
                  : progress.overdue      ? failure_kind::deadline
                                          : failure_kind::no_response;
}

fetch_failure cancelled() {
  return {failure_kind::cancelled, 0, std::string(cancelled_reason)};
}

// What a finished response gives: the page, or why not.
fetched<fetched_page> page_or_failure(page_response response, const std::string& full_address,
                                      text_encoding encoding) {
  if (response.code != CURLE_OK) {
    return fetch_failure{response.kind, 0, std::move(response.reason), response.code};
  }
  if (response.status != 200) {
    return fetch_failure{
        failure_kind::http_status, response.status, {}, 0, std::move(response.retry_after)};
  }
  std::string address = response.address.empty() ? full_address : std::move(response.address);
  if (encoding == text_encoding::utf8 && is_valid_utf8(response.body)) {
    return fetched_page{std::move(response.body), std::move(address)};
  }
  return fetched_page{decode_text(response.body, encoding), std::move(address)};
}

// Ends a transfer that has not finished, as libcurl would have had its callback stopped it.
void end_early(CURLM* multi, CURL* easy, transfer& progress) {
  abandon_transfer(multi, easy);
  progress.finished = true;
  progress.response.code = progress.overdue ? CURLE_OPERATION_TIMEDOUT : CURLE_ABORTED_BY_CALLBACK;
}

}  // namespace

// A page fetched ahead: its address and its transfer on `ahead_handle_`.
struct site_client::page_ahead {
  page_ahead(std::string address, const site_settings& settings)
      : address(std::move(address)),
        progress(settings.body_cap, settings.stall_timeout, settings.page_deadline) {}

  std::string address;
  transfer progress;
};

site_client::site_client(site_settings settings)
    : settings_(std::move(settings)), share_(curl_share_init()), multi_(curl_multi_init()) {
  const std::string user_agent_header = "user-agent: " + settings_.user_agent;
  headers_.reset(curl_slist_append(nullptr, user_agent_header.c_str()));
  if (!headers_ || !share_ || !multi_) throw std::runtime_error("libcurl could not make a handle");
  curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  // One connection to the site: HTTP/2 carries every transfer on it as a stream of its own, and on
  // HTTP/1.1 a second transfer waits for the first, as a single handle would.
  curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, 1L);
  wanted_handle_ = make_page_handle();
  ahead_handle_ = make_page_handle();
}

easy_handle site_client::make_page_handle() {
  easy_handle handle = make_easy_handle();
  CURL* curl = handle.get();
  apply_site_settings(curl, settings_, headers_.get(), "https");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // every coding libcurl can decode
  curl_easy_setopt(curl, CURLOPT_SHARE, share_.get());
  // Until the connection says whether it can carry streams side by side, a second transfer waits
  // for it rather than opening another.
  curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
  watch_transfers(curl);
  return handle;
}

void site_client::start(CURL* easy, transfer_owner& owner) {
  if (!start_owned_transfer(multi_.get(), easy, owner))
    owner.transfer_ended(easy, CURLE_FAILED_INIT);
}

void site_client::abandon(CURL* easy) {
  abandon_transfer(multi_.get(), easy);
}

void site_client::move_on(std::chrono::milliseconds longest) {
  wait_for_transfers(multi_.get(), longest);
  drive_transfers(multi_.get());
}

void site_client::allow_connections_per_host(long count) {
  curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, count);
}

site_client::~site_client() {
  // Quitting waits for no page fetched ahead: nobody will read it.
  drop_fetched_ahead();
}

void site_client::fetch_ahead(std::string_view address) {
  if (!settings_.prefetch || (ahead_ && !ahead_->progress.finished)) return;
  std::string reason;
  const std::optional<std::string> full_address = build_address(address, reason);
  if (!full_address || !full_address->starts_with(settings_.origin + "/")) return;
  drop_fetched_ahead();
  ahead_ = std::make_unique<page_ahead>(*full_address, settings_);
  curl_easy_setopt(ahead_handle_.get(), CURLOPT_URL, full_address->c_str());
  start_transfer(multi_.get(), ahead_handle_.get(), ahead_->progress);
  drive_transfers(multi_.get());  // the lookup and the connection start now
}

bool site_client::continue_fetching_ahead(std::chrono::milliseconds longest, int wake) {
  if (!ahead_ || ahead_->progress.finished) return false;
  wait_for_transfers(multi_.get(), longest, wake);
  drive_transfers(multi_.get());
  return !ahead_->progress.finished;
}

// Whether the page fetched ahead keeps `wanted` from going out: it is still running and `wanted`
// has no connection or stream yet.
bool site_client::holds_up(const transfer& wanted) const {
  return !wanted.stall.connected() && ahead_ && !ahead_->progress.finished;
}

// Whether the wanted page, waiting since `waiting_since`, has been held up long enough.
bool site_client::held_up_too_long(transfer::clock::time_point waiting_since) const {
  return transfer::clock::now() - waiting_since >= held_up_at_most;
}

// The page fetched ahead when it is `full_address` and came with an HTTP response, after waiting
// for it; otherwise nothing. Ctrl+C while the reader waits drops the transfer, and so does its
// deadline (the page is then fetched anew, and fails as a fetch on demand does).
std::optional<page_response> site_client::take_fetched_ahead(
    const std::string& full_address, const platform::stoppable_transfer& stop) {
  if (!ahead_ || ahead_->address != full_address) return std::nullopt;
  drive_transfers(multi_.get());
  while (!ahead_->progress.finished) {
    if (stop.stop_requested() || transfer::clock::now() >= ahead_->progress.deadline) {
      drop_fetched_ahead();
      return std::nullopt;
    }
    wait_for_transfers(multi_.get(), check_interval);
    drive_transfers(multi_.get());
  }
  page_response response = std::move(ahead_->progress.response);
  ahead_.reset();
  if (response.code != CURLE_OK) return std::nullopt;
  return response;
}

void site_client::drop_fetched_ahead() {
  if (!ahead_) return;
  if (!ahead_->progress.finished) abandon_transfer(multi_.get(), ahead_handle_.get());
  ahead_.reset();
}

page_response site_client::perform(const std::string& full_address,
                                   const platform::stoppable_transfer& stop, std::size_t cap,
                                   std::string_view what) {
  transfer wanted(cap, settings_.stall_timeout, settings_.page_deadline);
  wanted.stop = &stop;
  CURL* const handle = wanted_handle_.get();
  curl_easy_setopt(handle, CURLOPT_URL, full_address.c_str());
  start_transfer(multi_.get(), handle, wanted);
  const auto waiting_since = transfer::clock::now();
  drive_transfers(multi_.get());
  while (!wanted.finished) {
    const auto now = transfer::clock::now();
    if (holds_up(wanted)) {
      // Time spent behind the page fetched ahead is not the wanted page's: its deadline starts
      // once it can go out, as when it was sent after that page.
      wanted.deadline = now + settings_.page_deadline;
      if (stop.stop_requested() || held_up_too_long(waiting_since)) drop_fetched_ahead();
    }
    wanted.overdue = now >= wanted.deadline;
    if (stop.stop_requested() || wanted.overdue) {
      end_early(multi_.get(), handle, wanted);
      break;
    }
    wait_for_transfers(multi_.get(), check_interval);
    drive_transfers(multi_.get());
  }
  page_response response = std::move(wanted.response);
  if (response.code != CURLE_OK) describe_failure(wanted, response, settings_, what);
  return response;
}

fetched<fetched_page> site_client::fetch_page(std::string_view address) {
  std::string reason;
  const std::optional<std::string> full_address = build_address(address, reason);
  if (!full_address) return fetch_failure{failure_kind::bad_address, 0, reason};

  const platform::stoppable_transfer stop;
  std::optional<page_response> response = take_fetched_ahead(*full_address, stop);
  if (!response) {
    if (stop.stop_requested()) return cancelled();
    response = perform(*full_address, stop, settings_.body_cap, "页面");
  }
  return page_or_failure(std::move(*response), *full_address, page_encoding_);
}

fetched<std::string> site_client::fetch_bytes(std::string_view address, std::size_t size_limit) {
  std::string reason;
  const std::optional<std::string> full_address = build_address(address, reason);
  if (!full_address) return fetch_failure{failure_kind::bad_address, 0, reason};
  const platform::stoppable_transfer stop;
  page_response response = perform(*full_address, stop, size_limit, "图片");
  if (response.code != CURLE_OK) {
    return fetch_failure{response.kind, 0, std::move(response.reason), response.code};
  }
  if (response.status != 200) {
    return fetch_failure{
        failure_kind::http_status, response.status, {}, 0, std::move(response.retry_after)};
  }
  return std::move(response.body);
}

}  // namespace folvanta
