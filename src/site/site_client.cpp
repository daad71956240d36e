#include "site/site_client.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <libxml/parser.h>

#include "site/curl_url.h"
#include "site/web_address.h"
#include "text/unicode.h"

namespace folvanta {
namespace {

// The full address with `params` appended as an application/x-www-form-urlencoded query, or the
// reason why it is no address.
std::optional<std::string> build_address(std::string_view address, const query_params& params,
                                         std::string& reason) {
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
  for (const auto& [name, value] : params) {
    if (rc != CURLUE_OK) break;
    const std::string pair = name + "=" + value;
    rc =
        curl_url_set(url.get(), CURLUPART_QUERY, pair.c_str(), CURLU_APPENDQUERY | CURLU_URLENCODE);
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

site_client::site_client(site_settings settings)
    : settings_(std::move(settings)), curl_(curl_easy_init()), multi_(curl_multi_init()) {
  if (!curl_ || !multi_) throw std::runtime_error("libcurl could not make a handle");
  const std::string user_agent_header = "user-agent: " + settings_.user_agent;
  headers_.reset(curl_slist_append(nullptr, user_agent_header.c_str()));
  if (!headers_) throw std::runtime_error("libcurl could not make a header list");
  configure();
}

void site_client::configure() {
  CURL* curl = curl_.get();
  apply_site_settings(curl, settings_, headers_.get(), "https");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // every coding libcurl can decode
  watch_transfers(curl);
}

// A page fetched ahead on a thread of its own. The easy handle belongs to that thread until `done`.
struct site_client::speculation {
  speculation(std::string address, const site_settings& settings)
      : address(std::move(address)),
        progress(settings.body_cap, settings.stall_timeout, settings.page_deadline) {}
  ~speculation() {
    if (worker.joinable()) worker.join();
  }

  std::string address;
  transfer progress;
  page_response response;
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<bool> done{false};
  std::thread worker;
};

namespace {

using namespace std::chrono_literals;

// A page fetched ahead that moves no byte for this long while another page is wanted is dropped,
// so that page goes out on a new connection instead of waiting behind it.
constexpr auto stalled_after = 1s;

constexpr std::string_view cancelled_reason = "已取消 (Ctrl+C)";

bool was_cancelled(const transfer& progress) {
  return progress.stop && progress.stop->stop_requested();
}

std::string failure_reason(const transfer& progress, const page_response& response,
                           const site_settings& settings) {
  if (was_cancelled(progress)) return std::string(cancelled_reason);
  if (progress.overdue) {
    return "页面在 " + std::to_string(settings.page_deadline.count()) + " 秒内没有读完";
  }
  if (progress.stall.stalled()) {
    return "连接停滞, " + std::to_string(settings.stall_timeout.count()) + " 秒内没有收到数据";
  }
  if (progress.over_cap) {
    return "页面超过 " + std::to_string(settings.body_cap / (1024 * 1024)) + " MiB 上限";
  }
  return response.reason;
}

void describe_failure(const transfer& progress, page_response& response,
                      const site_settings& settings) {
  response.reason = failure_reason(progress, response, settings);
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
    return fetch_failure{response.kind, 0, std::move(response.reason)};
  }
  if (response.status != 200) {
    return fetch_failure{failure_kind::http_status, response.status, {}};
  }
  std::string address = response.address.empty() ? full_address : std::move(response.address);
  if (encoding == text_encoding::utf8 && is_valid_utf8(response.body)) {
    return fetched_page{std::move(response.body), std::move(address)};
  }
  return fetched_page{decode_text(response.body, encoding), std::move(address)};
}

}  // namespace

site_client::~site_client() {
  // Quitting waits for a page still arriving, as asking for another page would, so the run ends
  // with every request it made answered; a stalled one is dropped.
  take_fetched_ahead({}, nullptr);
  drop_fetched_ahead();
}

void site_client::fetch_ahead(std::string_view address) {
  if (!settings_.prefetch || (ahead_ && !ahead_->done)) return;
  std::string reason;
  const std::optional<std::string> full_address = build_address(address, {}, reason);
  if (!full_address || !full_address->starts_with(settings_.origin + "/")) return;
  drop_fetched_ahead();
  ahead_ = std::make_unique<speculation>(*full_address, settings_);
  curl_easy_setopt(curl_.get(), CURLOPT_URL, full_address->c_str());
  ahead_->worker = std::thread([this, ahead = ahead_.get()] {
    page_response response = run_transfer({curl_.get(), multi_.get()}, ahead->progress);
    if (response.code != CURLE_OK) describe_failure(ahead->progress, response, settings_);
    const std::lock_guard lock(ahead->mutex);
    ahead->response = std::move(response);
    ahead->done = true;
    ahead->finished.notify_all();
  });
}

// Before the handle serves `full_address`. The page fetched ahead when it is that one and came
// with an HTTP response; otherwise nothing, after letting a transfer still running for another page
// finish (that result stays for its own screen) or dropping it when it has stalled. `stop`: the
// reader waits, and Ctrl+C drops the transfer.
std::optional<page_response> site_client::take_fetched_ahead(
    const std::string& full_address, const platform::stoppable_transfer* stop) {
  if (!ahead_) return std::nullopt;
  const bool wanted = ahead_->address == full_address;
  std::unique_lock lock(ahead_->mutex);
  while (!ahead_->done) {
    const transfer::clock::time_point last_activity(
        transfer::clock::duration(ahead_->progress.last_activity.load()));
    const bool stalled = !wanted && transfer::clock::now() - last_activity >= stalled_after;
    if (stalled || (stop && stop->stop_requested())) {
      lock.unlock();
      drop_fetched_ahead();
      return std::nullopt;
    }
    ahead_->finished.wait_for(lock, 20ms);
  }
  lock.unlock();
  if (!wanted) return std::nullopt;
  page_response response = std::move(ahead_->response);
  ahead_.reset();
  if (response.code != CURLE_OK) return std::nullopt;
  return response;
}

void site_client::drop_fetched_ahead() {
  if (!ahead_) return;
  ahead_->progress.abandon = true;
  curl_multi_wakeup(multi_.get());
  ahead_.reset();
}

page_response site_client::perform(const std::string& full_address,
                                   const platform::stoppable_transfer& stop) {
  transfer progress(settings_.body_cap, settings_.stall_timeout, settings_.page_deadline);
  progress.stop = &stop;
  curl_easy_setopt(curl_.get(), CURLOPT_URL, full_address.c_str());
  page_response response = run_transfer({curl_.get(), multi_.get()}, progress);
  if (response.code != CURLE_OK) describe_failure(progress, response, settings_);
  return response;
}

fetched<fetched_page> site_client::fetch_page(std::string_view address,
                                              const query_params& params) {
  std::string reason;
  const std::optional<std::string> full_address = build_address(address, params, reason);
  if (!full_address) return fetch_failure{failure_kind::bad_address, 0, reason};

  const platform::stoppable_transfer stop;
  std::optional<page_response> response = take_fetched_ahead(*full_address, &stop);
  if (!response) {
    if (stop.stop_requested()) return cancelled();
    response = perform(*full_address, stop);
  }
  return page_or_failure(std::move(*response), *full_address, page_encoding_);
}

}  // namespace folvanta
