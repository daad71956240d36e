#include "site/transfer.h"

namespace folvanta {
namespace {

using clock = transfer::clock;

void note_activity(transfer& into, clock::time_point now) {
  into.last_activity = now.time_since_epoch().count();
}

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& into = *static_cast<transfer*>(user);
  const std::size_t bytes = size * count;
  if (into.body.size() + bytes > into.cap) {
    into.over_cap = true;
    return CURL_WRITEFUNC_ERROR;
  }
  into.body.append(data, bytes);
  note_activity(into, clock::now());
  return bytes;
}

std::size_t note_header(char*, std::size_t size, std::size_t count, void* user) {
  note_activity(*static_cast<transfer*>(user), clock::now());
  return size * count;
}

// Called once the connection is up (new or reused), right before the request goes out.
int start_stall_clock(void* user, char*, char*, int, int) {
  auto& progress = *static_cast<transfer*>(user);
  const auto now = clock::now();
  progress.stall.request_sent(now);
  note_activity(progress, now);
  return CURL_PREREQFUNC_OK;
}

// Called on every turn of the transfer loop. A server that drips a byte now and then never stalls,
// but meets the deadline.
int watch_transfer(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto& progress = *static_cast<transfer*>(user);
  if (progress.abandon || (progress.stop && progress.stop->stop_requested())) return 1;
  const auto now = clock::now();
  progress.overdue = now >= progress.deadline;
  if (progress.overdue) return 1;
  return progress.stall.check(received, sent, now) ? 1 : 0;
}

// How long the loop sleeps at most between checks of Ctrl+C and the clocks.
constexpr int poll_interval_ms = 100;

CURLcode drive(curl_handles handles, transfer& into) {
  for (;;) {
    int running = 0;
    if (curl_multi_perform(handles.multi, &running) != CURLM_OK) return CURLE_RECV_ERROR;
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(handles.multi, &left)) {
      if (message->msg == CURLMSG_DONE) return message->data.result;
    }
    if (into.abandon) return CURLE_ABORTED_BY_CALLBACK;
    curl_multi_poll(handles.multi, nullptr, 0, poll_interval_ms, nullptr);
  }
}

}  // namespace

void watch_transfers(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, watch_transfer);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, start_stall_clock);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, note_header);
}

page_response run_transfer(curl_handles handles, transfer& into) {
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handles.easy, CURLOPT_WRITEDATA, &into);
  curl_easy_setopt(handles.easy, CURLOPT_HEADERDATA, &into);
  curl_easy_setopt(handles.easy, CURLOPT_XFERINFODATA, &into);
  curl_easy_setopt(handles.easy, CURLOPT_PREREQDATA, &into);
  curl_easy_setopt(handles.easy, CURLOPT_ERRORBUFFER, error_buffer);
  curl_multi_add_handle(handles.multi, handles.easy);
  page_response response;
  response.code = drive(handles, into);
  curl_multi_remove_handle(handles.multi, handles.easy);
  curl_easy_setopt(handles.easy, CURLOPT_ERRORBUFFER, nullptr);

  if (response.code != CURLE_OK) {
    response.reason = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(response.code);
    return response;
  }
  curl_easy_getinfo(handles.easy, CURLINFO_RESPONSE_CODE, &response.status);
  const char* effective = nullptr;
  if (curl_easy_getinfo(handles.easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
      effective) {
    response.address = effective;
  }
  response.body = std::move(into.body);
  return response;
}

}  // namespace folvanta
