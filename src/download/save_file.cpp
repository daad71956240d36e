#include "download/save_file.h"

#include <array>
#include <chrono>
#include <optional>

#include <curl/curl.h>

#include "download/download_folder.h"
#include "download/file_name.h"
#include "download/final_rename.h"
#include "download/part_file.h"
#include "download/progress.h"
#include "download/referrer_policy.h"
#include "download/response_headers.h"
#include "download/retry_policy.h"
#include "download/transfer_state.h"
#include "platform/interrupt.h"
#include "site/curl_handles.h"
#include "site/stall_watch.h"
#include "text/ascii.h"

namespace folvanta {
namespace {

using clock_type = std::chrono::steady_clock;

// As many as libcurl followed when it followed them itself.
constexpr int most_redirects = 5;

std::string scheme_of(std::string_view address) {
  const std::size_t colon = address.find(':');
  return colon == std::string_view::npos ? std::string() : ascii_lower(address.substr(0, colon));
}

save_failure failure_of(save_failure_kind kind, std::string reason, long http_status = 0,
                        int transfer_code = 0) {
  save_failure failure;
  failure.kind = kind;
  failure.reason = std::move(reason);
  failure.http_status = http_status;
  failure.transfer_code = transfer_code;
  return failure;
}

}  // namespace

// One download, from its first request to its result, moving on a transfer_runner. The callbacks
// it gives libcurl are below; this class decides what each response becomes.
class file_transfer final : public transfer_owner {
 public:
  file_transfer(const site_settings& settings, download_request request,
                download_observer& observer, transfer_runner& runner)
      : settings_(settings),
        request_(std::move(request)),
        observer_(observer),
        runner_(runner),
        curl_(make_easy_handle()),
        response_(settings.stall_timeout) {}
  ~file_transfer() {
    if (in_flight_) runner_.abandon(curl_.get());
  }
  file_transfer(const file_transfer&) = delete;
  file_transfer& operator=(const file_transfer&) = delete;

  void begin() {
    if (const auto reason = prepare_folder(request_.folder)) {
      result_ = failure_of(save_failure_kind::local_file, *reason);
      return;
    }
    observer_.started(request_.address);
    parts_.emplace(request_.folder, request_.address);  // the folder exists now
    resuming_ = parts_->find_resumable();
    begin_attempt();
  }
  bool finished() const { return result_.has_value(); }
  save_result take_result() { return std::move(*result_); }

  void transfer_ended(CURL* easy, CURLcode code) override;

  // ---- what libcurl calls ----
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user);
  static int on_request_ready(void* user, char*, char*, int, int);
  static int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent);

 private:
  void begin_attempt();
  void send(const std::string& address);
  void follow_redirect();
  save_result outcome_of(CURLcode rc);
  header_list configure(const std::string& address);
  void show_progress();
  bool begin_body();
  bool same_version(const content_range& range) const;
  bool continue_part(bool nothing_left);
  bool start_part();
  void start_progress();
  save_result finish();
  saved_file saved_as(std::filesystem::path path) const;
  save_result failed(save_failure_kind kind, std::string reason);
  save_result failed(save_failure failure);

  const site_settings& settings_;
  const download_request request_;
  download_observer& observer_;
  transfer_runner& runner_;
  easy_handle curl_;
  platform::stoppable_transfer stop_;
  std::optional<part_files> parts_;
  std::optional<own_partial> resuming_;  // the .part the attempt asks the rest of
  bool started_over_ = false;            // the .part could not be resumed: fetched whole instead
  int redirects_ = 0;                    // followed in this attempt
  attempt_state attempt_;
  response_state response_;
  header_list request_headers_;
  std::array<char, CURL_ERROR_SIZE> error_buffer_{};
  bool in_flight_ = false;  // a request is on the runner
  std::optional<save_result> result_;
};

// One attempt: a request and the redirects that follow it.
void file_transfer::begin_attempt() {
  attempt_ = attempt_state{.offset = resuming_ ? resuming_->file.size() : 0};
  redirects_ = 0;
  send(request_.address);
}

// One request to `address`; transfer_ended says what came of it.
void file_transfer::send(const std::string& address) {
  response_ = response_state(settings_.stall_timeout);
  request_headers_ = configure(address);
  error_buffer_[0] = '\0';
  curl_easy_setopt(curl_.get(), CURLOPT_ERRORBUFFER, error_buffer_.data());
  in_flight_ = true;
  runner_.start(curl_.get(), *this);
}

void file_transfer::transfer_ended(CURL* easy, CURLcode rc) {
  in_flight_ = false;
  if (rc == CURLE_OK && !response_.began && !begin_body()) rc = CURLE_WRITE_ERROR;
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  if (attempt_.start_over) {
    // A second request only when the first one showed that the .part cannot be resumed.
    if (started_over_) {
      result_ = save_failure{};
      return;
    }
    started_over_ = true;
    parts_->drop(resuming_);
    begin_attempt();
    return;
  }
  if (rc == CURLE_OK && !response_.redirect.empty()) return follow_redirect();
  if (attempt_.tracker) {
    observer_.finished(attempt_.tracker->finish(attempt_.bytes, clock_type::now()));
  }
  result_ = outcome_of(rc);
}

void file_transfer::follow_redirect() {
  if (redirects_ == most_redirects) {
    result_ = failed(save_failure_kind::no_response,
                     "Maximum (" + std::to_string(most_redirects) + ") redirects followed");
    return;
  }
  ++redirects_;
  const std::string address = response_.redirect;
  // libcurl's words, as when it followed redirects itself.
  if (const std::string scheme = scheme_of(address); scheme != "http" && scheme != "https") {
    result_ = failed(save_failure_kind::refused_link,
                     "Protocol \"" + scheme + "\" not supported or disabled in libcurl");
    return;
  }
  send(address);
}

// What a request that ended without a redirect or a fresh start comes to.
save_result file_transfer::outcome_of(CURLcode rc) {
  if (rc == CURLE_OK) return finish();
  if (stop_.stop_requested()) return failed(save_failure_kind::cancelled, "已取消 (Ctrl+C)");
  if (response_.stall.stalled()) {
    return failed(failure_of(
        save_failure_kind::stalled,
        "连接停滞, " + std::to_string(settings_.stall_timeout.count()) + " 秒内没有收到数据", 0,
        CURLE_OPERATION_TIMEDOUT));
  }
  if (response_.failure) return failed(*response_.failure);
  const save_failure_kind kind =
      rc == CURLE_OPERATION_TIMEDOUT ? save_failure_kind::stalled : save_failure_kind::no_response;
  return failed(failure_of(
      kind, error_buffer_[0] != '\0' ? error_buffer_.data() : curl_easy_strerror(rc), 0, rc));
}

header_list file_transfer::configure(const std::string& address) {
  CURL* curl = curl_.get();
  curl_easy_reset(curl);
  header_list headers;
  append_header(headers, "user-agent: " + settings_.user_agent);
  if (const std::string referer = referer_for(request_.referer, address); !referer.empty()) {
    append_header(headers, "referer: " + referer);
  }
  if (resuming_) {
    append_header(headers, "if-range: " + resuming_->record.validator);
    curl_easy_setopt(curl, CURLOPT_RANGE, (std::to_string(attempt_.offset) + "-").c_str());
  }
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  // No content coding is asked for, so the body is the file's bytes and a resume offset counts
  // them.
  apply_site_settings(curl, settings_, headers.get(), "http,https");
  // Beside other saves on HTTP/2, it waits for their connection to say it carries streams rather
  // than opening one of its own.
  curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
  // Redirects are followed here, so that each request gets its own Referer.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Bigger pieces than the default 16 KiB: fewer calls and writes per megabyte, as curl's own
  // tool does.
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 128L * 1024);
  if (request_.limit_rate > 0) {
    curl_easy_setopt(curl, CURLOPT_MAX_RECV_SPEED_LARGE,
                     static_cast<curl_off_t>(request_.limit_rate));
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, on_request_ready);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);
  return headers;
}

// Every header line of the response.
std::size_t file_transfer::on_header(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<file_transfer*>(user)->response_.headers.take_line({data, size * count});
  return size * count;
}

std::size_t file_transfer::on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& self = *static_cast<file_transfer*>(user);
  const std::size_t bytes = size * count;
  if (!self.response_.began && !self.begin_body()) return CURL_WRITEFUNC_ERROR;
  if (self.response_.skip_body) return bytes;
  if (const std::error_code error = self.attempt_.part.write({data, bytes})) {
    self.response_.failure =
        failure_of(save_failure_kind::local_file, "无法写入文件: " + describe_file_error(error));
    return CURL_WRITEFUNC_ERROR;
  }
  self.attempt_.bytes += bytes;
  self.show_progress();
  return bytes;
}

// Right before each request goes out, on a new or reused connection.
int file_transfer::on_request_ready(void* user, char*, char*, int, int) {
  static_cast<file_transfer*>(user)->response_.stall.request_sent(clock_type::now());
  return CURL_PREREQFUNC_OK;
}

// About once a second and whenever bytes move. No overall deadline: a big file may take hours, as
// long as it keeps moving.
int file_transfer::on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t,
                               curl_off_t sent) {
  auto& self = *static_cast<file_transfer*>(user);
  if (self.stop_.stop_requested()) return 1;
  self.show_progress();
  return self.response_.stall.check(received, sent, clock_type::now()) ? 1 : 0;
}

void file_transfer::show_progress() {
  if (!attempt_.tracker) return;
  if (auto snapshot = attempt_.tracker->update(attempt_.bytes, clock_type::now())) {
    observer_.progressed(*snapshot);
  }
}

// The response has begun (or ended without a body): decides what its body becomes. False stops
// the transfer.
bool file_transfer::begin_body() {
  response_.began = true;
  long status = 0;
  curl_easy_getinfo(curl_.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status >= 300 && status < 400) {
    const char* location = nullptr;
    curl_easy_getinfo(curl_.get(), CURLINFO_REDIRECT_URL, &location);
    if (location) {
      response_.redirect = location;
      response_.skip_body = true;
      return true;
    }
  }
  if (resuming_ && status == 206) return continue_part(false);
  if (resuming_ && status == 416) return continue_part(true);
  if (status == 200) return start_part();
  response_.failure =
      failure_of(save_failure_kind::http_status, "服务器回应 " + std::to_string(status), status);
  response_.failure->retry_after =
      read_retry_after(response_.headers.field("retry-after"), std::time(nullptr));
  return false;
}

// Whether the response speaks of the version the .part holds: the same validator, the same whole
// length.
bool file_transfer::same_version(const content_range& range) const {
  const resume_record& record = resuming_->record;
  const std::string validator = record.validator.starts_with('"')
                                    ? response_.headers.field("etag")
                                    : response_.headers.field("last-modified");
  return validator == record.validator && range.total == record.length;
}

// The server sends the rest of the file (206): append it to the .part. Or nothing is left to send
// from the offset (416): the .part is whole when the file is as long as it. Anything that does not
// fit the .part sends for the whole file.
bool file_transfer::continue_part(bool nothing_left) {
  const std::optional<content_range> range =
      read_content_range(response_.headers.field("content-range"));
  const std::uint64_t offset = attempt_.offset;
  const bool fits = range && same_version(*range) &&
                    (nothing_left ? range->total == offset : range->first == offset);
  if (!fits) {
    attempt_.start_over = true;
    return false;
  }
  attempt_.name = resuming_->record.name;
  attempt_.part = std::move(resuming_->file);
  attempt_.has_part = attempt_.resumable = attempt_.resumed = true;
  attempt_.total = resuming_->record.length;
  attempt_.bytes = offset;
  response_.skip_body = nothing_left;
  start_progress();
  return true;
}

// The whole file comes: a new .part under a name that no other file has. A .part being resumed is
// dropped first: the server ignored the range, or the file changed since.
bool file_transfer::start_part() {
  parts_->drop(resuming_);
  attempt_.offset = attempt_.bytes = 0;
  const char* effective = nullptr;
  curl_easy_getinfo(curl_.get(), CURLINFO_EFFECTIVE_URL, &effective);
  const std::string content_disposition = response_.headers.field("content-disposition");
  const std::string content_type = response_.headers.field("content-type");
  const std::string chosen = choose_file_name({.content_disposition = content_disposition,
                                               .content_type = content_type,
                                               .address = effective ? effective : "",
                                               .title = request_.title});
  if (auto reason = parts_->create(chosen, attempt_.name, attempt_.part)) {
    response_.failure = failure_of(save_failure_kind::local_file, std::move(*reason));
    return false;
  }
  attempt_.has_part = true;
  curl_off_t length = -1;
  curl_easy_getinfo(curl_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length >= 0) attempt_.total = static_cast<std::uint64_t>(length);
  const std::string validator = response_.headers.validator();
  // Even without a validator the record marks the .part as ours, so that the next attempt replaces
  // it instead of leaving it beside a new one.
  const bool kept = parts_->remember({.name = attempt_.name,
                                      .validator = validator,
                                      .length = attempt_.total,
                                      .part = attempt_.part.identity()});
  attempt_.resumable = kept && !validator.empty() && attempt_.total;
  start_progress();
  return true;
}

void file_transfer::start_progress() {
  attempt_.tracker.emplace(attempt_.name, attempt_.bytes, attempt_.total, attempt_.resumed);
  show_progress();
}

// The body has arrived whole: to disk, then under its own name.
save_result file_transfer::finish() {
  if (attempt_.total && attempt_.bytes != *attempt_.total) {
    return failed(failure_of(save_failure_kind::no_response,
                             "文件不完整: 收到 " + format_size(attempt_.bytes) + ", 应为 " +
                                 format_size(*attempt_.total),
                             0, CURLE_PARTIAL_FILE));
  }
  if (request_.leave_part) {
    std::error_code error = attempt_.part.sync();
    if (!error) error = attempt_.part.close();
    if (error)
      return failed(save_failure_kind::local_file, "无法写入文件: " + describe_file_error(error));
    std::error_code ignored;
    return saved_as(std::filesystem::absolute(parts_->part_of(attempt_.name), ignored));
  }
  auto placed = put_in_place(attempt_.part, request_.folder, attempt_.name);
  if (auto* reason = std::get_if<std::string>(&placed)) {
    return failed(save_failure_kind::local_file, std::move(*reason));
  }
  parts_->forget();
  return saved_as(std::get<std::filesystem::path>(std::move(placed)));
}

// What a save that ended whole gives: the file at `path`, as the last response described it.
saved_file file_transfer::saved_as(std::filesystem::path path) const {
  const char* effective = nullptr;
  curl_easy_getinfo(curl_.get(), CURLINFO_EFFECTIVE_URL, &effective);
  return {.path = std::move(path).lexically_normal(),
          .size = attempt_.bytes,
          .resumed = attempt_.resumed,
          .etag = response_.headers.field("etag"),
          .last_modified = response_.headers.field("last-modified"),
          .address = effective ? effective : request_.address,
          .identity = attempt_.part.identity()};
}

save_result file_transfer::failed(save_failure_kind kind, std::string reason) {
  return failed(failure_of(kind, std::move(reason)));
}

save_result file_transfer::failed(save_failure failure) {
  if (!attempt_.has_part) return failure;
  // What came is kept on the disk too, so that a resume starts from bytes that are there.
  attempt_.part.sync();
  attempt_.part.close();
  failure.part = parts_->part_of(attempt_.name);
  failure.resumable = attempt_.resumable;
  return failure;
}

file_save::file_save(const site_settings& settings, download_request request,
                     download_observer& observer, transfer_runner& runner)
    : transfer_(std::make_unique<file_transfer>(settings, std::move(request), observer, runner)) {
  transfer_->begin();
}

file_save::~file_save() = default;

bool file_save::finished() const {
  return transfer_->finished();
}

save_result file_save::take_result() {
  return transfer_->take_result();
}

save_result save_file(const site_settings& settings, const download_request& request,
                      download_observer& observer) {
  blocking_transfers runner;
  file_save save(settings, request, observer, runner);
  return save.take_result();
}

}  // namespace folvanta
