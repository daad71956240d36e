// site_client::check_files: HEADs of saved files, side by side on the client's multi handle.
#include "site/file_check.h"

#include <memory>
#include <vector>

#include "site/site_client.h"

namespace folvanta {
namespace {

using namespace std::chrono_literals;

std::string header_value(CURL* easy, const char* name) {
  curl_header* header = nullptr;
  if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header) return {};
  return header->value;
}

file_check_answer answer_of(CURL* easy, long status) {
  file_check_answer answer;
  answer.status = status;
  answer.etag = header_value(easy, "ETag");
  answer.last_modified = header_value(easy, "Last-Modified");
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0) {
    answer.length = length;
  }
  return answer;
}

}  // namespace

std::vector<fetched<file_check_answer>> site_client::check_files(
    std::span<const file_check_request> files) {
  struct check {
    check(const site_settings& settings)
        : progress(0, settings.stall_timeout, settings.page_deadline) {}
    easy_handle handle;
    std::unique_ptr<curl_slist, slist_deleter> headers;
    transfer progress;
  };
  const platform::stoppable_transfer stop;
  std::vector<std::unique_ptr<check>> checks;
  for (const file_check_request& file : files) {
    auto& one = *checks.emplace_back(std::make_unique<check>(settings_));
    one.progress.stop = &stop;
    one.handle = make_page_handle();
    CURL* const curl = one.handle.get();
    curl_slist* list = curl_slist_append(nullptr, ("user-agent: " + settings_.user_agent).c_str());
    if (!file.etag.empty()) list = curl_slist_append(list, ("if-none-match: " + file.etag).c_str());
    if (!file.last_modified.empty()) {
      list = curl_slist_append(list, ("if-modified-since: " + file.last_modified).c_str());
    }
    if (!file.referer.empty()) list = curl_slist_append(list, ("referer: " + file.referer).c_str());
    one.headers.reset(list);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    // Files may be served over plain HTTP, as a save takes them.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, file.address.c_str());
    start_transfer(multi_.get(), curl, one.progress);
  }
  drive_transfers(multi_.get());
  for (bool waiting = true; waiting;) {
    waiting = false;
    const auto now = transfer::clock::now();
    for (auto& one : checks) {
      if (one->progress.finished) continue;
      // A HEAD still queued for the one connection is not late: its deadline starts once it is
      // on its way.
      if (!one->progress.stall.connected()) one->progress.deadline = now + settings_.page_deadline;
      if (stop.stop_requested()) {
        abandon_transfer(multi_.get(), one->handle.get());
        one->progress.finished = true;
        one->progress.response.code = CURLE_ABORTED_BY_CALLBACK;
        continue;
      }
      waiting = true;
    }
    if (!waiting) break;
    wait_for_transfers(multi_.get(), 100ms);
    drive_transfers(multi_.get());
  }
  std::vector<fetched<file_check_answer>> answers;
  for (auto& one : checks) {
    const page_response& response = one->progress.response;
    if (stop.stop_requested() && response.code != CURLE_OK) {
      answers.emplace_back(fetch_failure{failure_kind::cancelled, 0, "已取消 (Ctrl+C)"});
    } else if (response.code != CURLE_OK) {
      const failure_kind kind =
          one->progress.overdue ? failure_kind::deadline : failure_kind::no_response;
      answers.emplace_back(fetch_failure{kind, 0, response.reason});
    } else if (response.status != 200 && response.status != 304) {
      answers.emplace_back(fetch_failure{failure_kind::http_status, response.status, {}});
    } else {
      answers.emplace_back(answer_of(one->handle.get(), response.status));
    }
  }
  return answers;
}

}  // namespace folvanta
