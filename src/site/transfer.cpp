/*
 * Runs libcurl transfers and hands their outcome to an owner. start_transfer points the callbacks
 * of an easy handle at a transfer object and adds the handle to the multi handle. The callbacks
 * then fill the body and decide when to give up, while drive_transfers runs. That call also takes
 * ended transfers off the multi handle and tells their owners, found through the handle's private
 * pointer. Callers alternate it with wait_for_transfers. blocking_transfers reaches the same owner
 * call through curl_easy_perform instead.
 */
#include "site/transfer.h"

#include <algorithm>
#include <thread>

namespace folvanta {
namespace {

using clock = transfer::clock;

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& into = *static_cast<transfer*>(user);
  const std::size_t bytes = size * count;
  // A body may fill the cap exactly: with a cap of 10 and 8 bytes held, 2 more are taken, while 3
  // more end the transfer with a write error, which over_cap tells from other failures.
  if (into.body.size() + bytes > into.cap) {
    into.over_cap = true;
    return CURL_WRITEFUNC_ERROR;
  }
  // The body's room is made once from its stated length (up to the cap), rather than grown by
  // doubling: for a page of many megabytes that spares copies of it and a page-sized spare buffer.
  curl_off_t length = -1;
  if (into.body.empty() &&
      curl_easy_getinfo(into.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length > 0) {
    into.body.reserve(std::min(static_cast<std::size_t>(length), into.cap));
  }
  into.body.append(data, bytes);
  into.last_activity = clock::now();
  return bytes;
}

std::size_t note_header(char*, std::size_t size, std::size_t count, void* user) {
  static_cast<transfer*>(user)->last_activity = clock::now();
  return size * count;
}

// Called once the connection is up (new or reused), right before the request goes out.
int start_stall_clock(void* user, char*, char*, int, int) {
  auto& progress = *static_cast<transfer*>(user);
  const auto now = clock::now();
  progress.stall.request_sent(now);
  progress.last_activity = now;
  return CURL_PREREQFUNC_OK;
}

// Called on every turn of the transfer loop. A server that drips a byte now and then never stalls,
// but meets the deadline.
int watch_transfer(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  // A nonzero return makes libcurl abort with the same code for all three causes, so overdue and
  // stall.stalled() are what tell a timeout from a requested stop.
  auto& progress = *static_cast<transfer*>(user);
  if (progress.stop && progress.stop->stop_requested()) return 1;
  const auto now = clock::now();
  progress.overdue = now >= progress.deadline;
  if (progress.overdue) return 1;
  return progress.stall.check(received, sent, now) ? 1 : 0;
}

void finish(CURLM* multi, CURL* easy, CURLcode code) {
  transfer_owner* owner = nullptr;
  curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
  // The handle comes off before the owner is told, so the owner can reuse it at once. Removal also
  // invalidates libcurl's message, which is why the result is passed here by value.
  curl_multi_remove_handle(multi, easy);
  if (owner) owner->transfer_ended(easy, code);
}

}  // namespace

void transfer::transfer_ended(CURL* handle, CURLcode code) {
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  response.code = code;
  finished = true;
  if (code != CURLE_OK) {
    response.reason = error_buffer[0] != '\0' ? error_buffer.data() : curl_easy_strerror(code);
    return;
  }
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  curl_header* retry_after = nullptr;
  // Request -1 means the last one, so a Retry-After sent along with an earlier redirect does not
  // count.
  if (curl_easy_header(handle, "Retry-After", 0, CURLH_HEADER, -1, &retry_after) == CURLHE_OK) {
    response.retry_after = retry_after->value;
  }
  const char* effective = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    response.address = effective;
  }
  response.body = std::move(body);
}

void watch_transfers(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, watch_transfer);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, start_stall_clock);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, note_header);
}

void start_transfer(CURLM* multi, CURL* easy, transfer& into) {
  into.easy = easy;
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &into);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &into);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &into);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &into);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, into.error_buffer.data());
  if (!start_owned_transfer(multi, easy, into)) {
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    // A refused start is recorded like an ended transfer, so that a loop waiting for finished
    // comes to an end; transfer_ended is not called.
    into.finished = true;
    into.response.code = CURLE_FAILED_INIT;
    into.response.reason = "libcurl could not start the transfer";
  }
}

bool start_owned_transfer(CURLM* multi, CURL* easy, transfer_owner& owner) {
  // finish reads this back as a transfer_owner pointer, so it must be stored as exactly that type,
  // not as the address of a derived object.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &owner);
  return curl_multi_add_handle(multi, easy) == CURLM_OK;
}

void abandon_transfer(CURLM* multi, CURL* easy) {
  curl_multi_remove_handle(multi, easy);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, nullptr);
}

void drive_transfers(CURLM* multi) {
  int running = 0;
  curl_multi_perform(multi, &running);
  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE) finish(multi, message->easy_handle, message->data.result);
  }
}

void wait_for_transfers(CURLM* multi, std::chrono::milliseconds longest, int wake) {
  curl_waitfd input{};
  unsigned extra = 0;
  if (wake >= 0) {
    input.fd = static_cast<curl_socket_t>(wake);
    input.events = CURL_WAIT_POLLIN;
    extra = 1;
  }
  // curl_multi_poll waits out the time even when no transfer is on the handle, so a loop around it
  // does not spin.
  curl_multi_poll(multi, extra ? &input : nullptr, extra, static_cast<int>(longest.count()),
                  nullptr);
}

void blocking_transfers::start(CURL* easy, transfer_owner& owner) {
  owner.transfer_ended(easy, curl_easy_perform(easy));
}

void blocking_transfers::move_on(std::chrono::milliseconds longest) {
  std::this_thread::sleep_for(longest);
}

}  // namespace folvanta
