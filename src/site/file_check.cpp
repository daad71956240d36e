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

struct site_client::file_check_transfer {
  explicit file_check_transfer(const site_settings& settings)
      : progress(0, settings.stall_timeout, settings.page_deadline) {}
  easy_handle handle;
  header_list headers;
  transfer progress;
};

// A HEAD of `file` with its validators, set up on a handle of its own but not started.
std::unique_ptr<site_client::file_check_transfer> site_client::prepare_file_check(
    const file_check_request& file) {
  auto check = std::make_unique<file_check_transfer>(settings_);
  check->handle = make_page_handle();
  CURL* const curl = check->handle.get();
  append_header(check->headers, "user-agent: " + settings_.user_agent);
  if (!file.etag.empty()) append_header(check->headers, "if-none-match: " + file.etag);
  if (!file.last_modified.empty()) {
    append_header(check->headers, "if-modified-since: " + file.last_modified);
  }
  if (!file.referer.empty()) append_header(check->headers, "referer: " + file.referer);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, check->headers.get());
  // Files may be served over plain HTTP, as a save takes them.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_URL, file.address.c_str());
  return check;
}

std::vector<fetched<file_check_answer>> site_client::check_files(
    std::span<const file_check_request> files) {
  const platform::stoppable_transfer stop;
  std::vector<std::unique_ptr<file_check_transfer>> checks;
  for (const file_check_request& file : files) {
    checks.push_back(prepare_file_check(file));
    checks.back()->progress.stop = &stop;
  }
  // The first HEAD goes alone until its connection is up. The others then find that connection:
  // on HTTP/2 they go out on it at once, as streams; on HTTP/1.1 they queue for it. Started
  // together before it was up, each would wait for the one before it to end, even on HTTP/2.
  std::size_t started = 0;
  for (bool waiting = true; waiting;) {
    waiting = false;
    if (started == 0 && !checks.empty())
      start_transfer(multi_.get(), checks[started++]->handle.get(), checks[0]->progress);
    if (started == 1 && (checks[0]->progress.stall.connected() || checks[0]->progress.finished)) {
      for (; started < checks.size(); ++started) {
        start_transfer(multi_.get(), checks[started]->handle.get(), checks[started]->progress);
      }
    }
    drive_transfers(multi_.get());
    const auto now = transfer::clock::now();
    for (std::size_t n = 0; n < started; ++n) {
      transfer& progress = checks[n]->progress;
      if (progress.finished) continue;
      // A HEAD still queued for the one connection is not late: its deadline starts once it is
      // on its way.
      if (!progress.stall.connected()) progress.deadline = now + settings_.page_deadline;
      if (stop.stop_requested()) {
        abandon_transfer(multi_.get(), checks[n]->handle.get());
        progress.finished = true;
        progress.response.code = CURLE_ABORTED_BY_CALLBACK;
        continue;
      }
      waiting = true;
    }
    if (stop.stop_requested()) break;
    if (waiting) wait_for_transfers(multi_.get(), 100ms);
    waiting = waiting || started < checks.size();
  }
  std::vector<fetched<file_check_answer>> answers;
  for (std::size_t n = 0; n < checks.size(); ++n) {
    const page_response& response = checks[n]->progress.response;
    if (n >= started || (stop.stop_requested() && response.code != CURLE_OK)) {
      answers.emplace_back(fetch_failure{failure_kind::cancelled, 0, "已取消 (Ctrl+C)"});
    } else if (response.code != CURLE_OK) {
      const failure_kind kind =
          checks[n]->progress.overdue ? failure_kind::deadline : failure_kind::no_response;
      answers.emplace_back(fetch_failure{kind, 0, response.reason});
    } else if (response.status != 200 && response.status != 304) {
      answers.emplace_back(fetch_failure{failure_kind::http_status, response.status, {}});
    } else {
      answers.emplace_back(answer_of(checks[n]->handle.get(), response.status));
    }
  }
  return answers;
}

}  // namespace folvanta
