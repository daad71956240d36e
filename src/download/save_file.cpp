#include "download/save_file.h"

#include <charconv>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include <curl/curl.h>

#include "download/download_folder.h"
#include "download/file_name.h"
#include "download/progress.h"
#include "download/referrer_policy.h"
#include "download/resume_record.h"
#include "download/utf8_path.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/user_folders.h"
#include "site/stall_watch.h"
#include "text/ascii.h"

namespace folvanta {
namespace {

using clock_type = std::chrono::steady_clock;

// As many as libcurl followed when it followed them itself.
constexpr int most_redirects = 5;
// Numbered names tried before giving up: "书名 (9999).txt" is the last.
constexpr unsigned name_tries = 10000;

struct easy_deleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct slist_deleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using header_list = std::unique_ptr<curl_slist, slist_deleter>;

void append_header(header_list& headers, const std::string& line) {
  curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
  if (!longer) throw std::runtime_error("libcurl could not make a header list");
  static_cast<void>(headers.release());
  headers.reset(longer);
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::uint64_t> read_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A Content-Range value: "bytes first-last/total" (total may be "*"), or "bytes */total".
struct content_range {
  std::optional<std::uint64_t> first;
  std::optional<std::uint64_t> total;
};

std::optional<content_range> read_content_range(std::string_view value) {
  value = trim(value);
  if (!value.starts_with("bytes ")) return std::nullopt;
  value.remove_prefix(6);
  const std::size_t slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  content_range range;
  const std::string_view span = value.substr(0, slash);
  const std::string_view total = value.substr(slash + 1);
  if (total != "*") {
    range.total = read_number(total);
    if (!range.total) return std::nullopt;
  }
  if (span != "*") {
    const std::size_t dash = span.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    range.first = read_number(span.substr(0, dash));
    if (!range.first || !read_number(span.substr(dash + 1))) return std::nullopt;
  }
  return range;
}

std::string scheme_of(std::string_view address) {
  const std::size_t colon = address.find(':');
  return colon == std::string_view::npos ? std::string() : ascii_lower(address.substr(0, colon));
}

save_failure failure_of(save_failure_kind kind, std::string reason, long http_status = 0) {
  save_failure failure;
  failure.kind = kind;
  failure.reason = std::move(reason);
  failure.http_status = http_status;
  return failure;
}

// A .part that an earlier attempt at this address left, with its record, open to be written on.
struct own_partial {
  resume_record record;
  platform::output_file file;
};

// One download, from its first request to its result.
class file_transfer {
 public:
  file_transfer(const site_settings& settings, const download_request& request,
                download_observer& observer)
      : settings_(settings), request_(request), observer_(observer), curl_(curl_easy_init()) {
    if (!curl_) throw std::runtime_error("libcurl could not make a handle");
  }

  save_result run() {
    if (const auto reason = prepare_folder(request_.folder)) {
      return failure_of(save_failure_kind::local_file, *reason);
    }
    observer_.started(request_.address);
    platform::stoppable_transfer stop;
    stop_ = &stop;
    slot_.emplace(platform::state_folder(), request_.folder, request_.address);
    resuming_ = find_resumable();
    // A second request only when the first one showed that the .part cannot be resumed.
    save_result result = attempt();
    if (start_over_) {
      drop_own_partial();
      result = attempt();
    }
    return result;
  }

 private:
  // The .part this address left here, when it is ours and can be resumed. A .part that is not
  // ours (another file under its name, a link, one with a second name) is left as it is.
  std::optional<own_partial> find_resumable() {
    std::optional<resume_record> record = slot_->load();
    if (!record) return std::nullopt;
    std::error_code error;
    platform::output_file file =
        platform::output_file::open_existing(part_path(request_.folder, record->name), error);
    if (error || file.identity() != record->part) {
      slot_->drop();
      return std::nullopt;
    }
    own_partial partial{std::move(*record), std::move(file)};
    const bool usable = !partial.record.validator.empty() && partial.record.length &&
                        partial.file.size() > 0 && partial.file.size() <= *partial.record.length;
    if (usable) return partial;
    // Ours, but it cannot be checked or is longer than the file: start afresh.
    resuming_ = std::move(partial);
    drop_own_partial();
    return std::nullopt;
  }

  // Removes the .part being resumed and its record; a file that took its name meanwhile stays.
  void drop_own_partial() {
    if (!resuming_) return;
    resuming_->file.close();
    const std::filesystem::path part = part_path(request_.folder, resuming_->record.name);
    if (platform::identity_at(part) == resuming_->record.part) {
      std::error_code ignored;
      std::filesystem::remove(part, ignored);
    }
    slot_->drop();
    resuming_.reset();
  }

  // One request and the redirects that follow it.
  save_result attempt() {
    offset_ = resuming_ ? resuming_->file.size() : 0;
    start_over_ = has_part_ = resumable_ = resumed_ = false;
    name_.clear();
    bytes_ = 0;
    total_.reset();
    tracker_.reset();
    std::string address = request_.address;
    for (int redirects = 0;; ++redirects) {
      if (std::optional<save_result> ended = request(address)) return std::move(*ended);
      if (start_over_) return save_failure{};
      if (redirects == most_redirects) {
        return failed(save_failure_kind::no_response,
                      "Maximum (" + std::to_string(most_redirects) + ") redirects followed");
      }
      address = redirect_;
      // libcurl's words, as when it followed redirects itself.
      if (const std::string scheme = scheme_of(address); scheme != "http" && scheme != "https") {
        return failed(save_failure_kind::refused_link,
                      "Protocol \"" + scheme + "\" not supported or disabled in libcurl");
      }
    }
  }

  // One request to `address`: its result, or nothing when a redirect or a fresh start follows.
  std::optional<save_result> request(const std::string& address) {
    began_ = skip_body_ = false;
    redirect_.clear();
    failure_.reset();
    headers_.clear();
    stall_ = stall_watch(settings_.stall_timeout);
    const header_list request_headers = configure(address);
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl_.get(), CURLOPT_ERRORBUFFER, error_buffer);
    CURLcode rc = curl_easy_perform(curl_.get());
    curl_easy_setopt(curl_.get(), CURLOPT_ERRORBUFFER, nullptr);
    if (rc == CURLE_OK && !began_ && !begin_body()) rc = CURLE_WRITE_ERROR;
    if (start_over_) return std::nullopt;
    if (rc == CURLE_OK && !redirect_.empty()) return std::nullopt;
    if (tracker_) observer_.finished(tracker_->finish(bytes_, clock_type::now()));
    if (rc == CURLE_OK) return finish();

    if (stop_->stop_requested()) return failed(save_failure_kind::cancelled, "已取消 (Ctrl+C)");
    if (stall_.stalled()) {
      return failed(
          save_failure_kind::stalled,
          "连接停滞, " + std::to_string(settings_.stall_timeout.count()) + " 秒内没有收到数据");
    }
    if (failure_) return failed(*failure_);
    const save_failure_kind kind = rc == CURLE_OPERATION_TIMEDOUT ? save_failure_kind::stalled
                                                                  : save_failure_kind::no_response;
    return failed(kind, error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(rc));
  }

  header_list configure(const std::string& address) {
    CURL* curl = curl_.get();
    curl_easy_reset(curl);
    header_list headers;
    append_header(headers, "user-agent: " + settings_.user_agent);
    if (const std::string referer = referer_for(request_.referer, address); !referer.empty()) {
      append_header(headers, "referer: " + referer);
    }
    if (resuming_) {
      append_header(headers, "if-range: " + resuming_->record.validator);
      curl_easy_setopt(curl, CURLOPT_RANGE, (std::to_string(offset_) + "-").c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    // No content coding is asked for, so the body is the file's bytes and a resume offset counts
    // them.
    apply_site_settings(curl, settings_, headers.get(), "http,https");
    // Redirects are followed here, so that each request gets its own Referer.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Bigger pieces than the default 16 KiB: fewer calls and writes per megabyte, as curl's own
    // tool does.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 128L * 1024);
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

  // Every header line of the response: a status line starts a new set.
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& self = *static_cast<file_transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      self.headers_.clear();
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      self.headers_.emplace(ascii_lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
    }
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& self = *static_cast<file_transfer*>(user);
    const std::size_t bytes = size * count;
    if (!self.began_ && !self.begin_body()) return CURL_WRITEFUNC_ERROR;
    if (self.skip_body_) return bytes;
    if (const std::error_code error = self.part_.write({data, bytes})) {
      self.failure_ =
          failure_of(save_failure_kind::local_file, "无法写入文件: " + describe_file_error(error));
      return CURL_WRITEFUNC_ERROR;
    }
    self.bytes_ += bytes;
    self.show_progress();
    return bytes;
  }

  void show_progress() {
    if (!tracker_) return;
    if (auto snapshot = tracker_->update(bytes_, clock_type::now())) {
      observer_.progressed(*snapshot);
    }
  }

  // Right before each request goes out, on a new or reused connection.
  static int on_request_ready(void* user, char*, char*, int, int) {
    static_cast<file_transfer*>(user)->stall_.request_sent(clock_type::now());
    return CURL_PREREQFUNC_OK;
  }

  // About once a second and whenever bytes move. No overall deadline: a big file may take hours,
  // as long as it keeps moving.
  static int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto& self = *static_cast<file_transfer*>(user);
    if (self.stop_->stop_requested()) return 1;
    self.show_progress();
    return self.stall_.check(received, sent, clock_type::now()) ? 1 : 0;
  }

  std::string header(const std::string& name) const {
    const auto found = headers_.find(name);
    return found == headers_.end() ? std::string() : found->second;
  }

  // The response has begun (or ended without a body): decides what its body becomes. False
  // stops the transfer.
  bool begin_body() {
    began_ = true;
    long status = 0;
    curl_easy_getinfo(curl_.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) {
      const char* location = nullptr;
      curl_easy_getinfo(curl_.get(), CURLINFO_REDIRECT_URL, &location);
      if (location) {
        redirect_ = location;
        skip_body_ = true;
        return true;
      }
    }
    if (resuming_ && status == 206) return continue_part(false);
    if (resuming_ && status == 416) return continue_part(true);
    if (status == 200) return start_part();
    failure_ =
        failure_of(save_failure_kind::http_status, "服务器回应 " + std::to_string(status), status);
    return false;
  }

  // Whether the response speaks of the version the .part holds: the same validator, the same
  // whole length.
  bool same_version(const content_range& range) const {
    const resume_record& record = resuming_->record;
    const std::string validator =
        record.validator.starts_with('"') ? header("etag") : header("last-modified");
    return validator == record.validator && range.total == record.length;
  }

  // The server sends the rest of the file (206): append it to the .part. Or nothing is left to
  // send from the offset (416): the .part is whole when the file is as long as it. Anything that
  // does not fit the .part sends for the whole file.
  bool continue_part(bool nothing_left) {
    const std::optional<content_range> range = read_content_range(header("content-range"));
    const bool fits = range && same_version(*range) &&
                      (nothing_left ? range->total == offset_ : range->first == offset_);
    if (!fits) {
      start_over_ = true;
      return false;
    }
    name_ = resuming_->record.name;
    part_ = std::move(resuming_->file);
    has_part_ = resumable_ = resumed_ = true;
    total_ = resuming_->record.length;
    bytes_ = offset_;
    skip_body_ = nothing_left;
    start_progress();
    return true;
  }

  // The whole file comes: a new .part under a name that no other file has. A .part being resumed
  // is dropped first: the server ignored the range, or the file changed since.
  bool start_part() {
    drop_own_partial();
    offset_ = bytes_ = 0;
    const char* effective = nullptr;
    curl_easy_getinfo(curl_.get(), CURLINFO_EFFECTIVE_URL, &effective);
    const std::string content_disposition = header("content-disposition");
    const std::string content_type = header("content-type");
    const std::string chosen = choose_file_name({.content_disposition = content_disposition,
                                                 .content_type = content_type,
                                                 .address = effective ? effective : "",
                                                 .title = request_.title});
    if (!create_part(chosen)) return false;
    has_part_ = true;
    curl_off_t length = -1;
    curl_easy_getinfo(curl_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) total_ = static_cast<std::uint64_t>(length);
    const std::string etag = header("etag");
    const std::string validator =
        !etag.empty() && !etag.starts_with("W/") ? etag : header("last-modified");
    // Even without a validator the record marks the .part as ours, so that the next attempt
    // replaces it instead of leaving it beside a new one.
    const bool kept = slot_->store(
        {.name = name_, .validator = validator, .length = total_, .part = part_.identity()});
    resumable_ = kept && !validator.empty() && total_;
    start_progress();
    return true;
  }

  // The .part of the first free name among `chosen`, "chosen (1)"…: neither it nor its .part may
  // exist. A .part that is not ours is never taken over.
  bool create_part(const std::string& chosen) {
    std::filesystem::path part;
    std::error_code error = std::make_error_code(std::errc::file_exists);
    for (unsigned n = 0; n < name_tries; ++n) {
      name_ = numbered_file_name(chosen, n);
      part = part_path(request_.folder, name_);
      if (platform::identity_at(request_.folder / path_from_utf8(name_)) ||
          platform::identity_at(part)) {
        continue;
      }
      part_ = platform::output_file::create_new(part, error);
      if (!error) return true;
      if (!platform::identity_at(part)) break;  // not taken meanwhile: a real failure
    }
    failure_ = failure_of(save_failure_kind::local_file,
                          "无法创建 " + shown_path(part) + ": " + describe_file_error(error));
    name_.clear();
    return false;
  }

  void start_progress() {
    tracker_.emplace(name_, bytes_, total_, resumed_);
    show_progress();
  }

  // The body has arrived whole: to disk, then under its own name.
  save_result finish() {
    if (total_ && bytes_ != *total_) {
      return failed(save_failure_kind::no_response,
                    "文件不完整: 收到 " + format_size(bytes_) + ", 应为 " + format_size(*total_));
    }
    const std::filesystem::path part = part_path(request_.folder, name_);
    std::error_code error = part_.sync();
    if (!error) error = part_.close();
    if (error)
      return failed(save_failure_kind::local_file, "无法写入文件: " + describe_file_error(error));
    // Another file may have taken the name meanwhile: it is never replaced.
    std::filesystem::path saved;
    for (unsigned n = 0; n < name_tries; ++n) {
      saved = request_.folder / path_from_utf8(numbered_file_name(name_, n));
      error = platform::rename_without_replacing(part, saved);
      if (error != std::errc::file_exists) break;
    }
    if (error) {
      return failed(save_failure_kind::local_file,
                    "无法保存为 " + shown_path(saved) + ": " + describe_file_error(error));
    }
    slot_->drop();
    platform::sync_folder(request_.folder);
    std::error_code ignored;
    return saved_file{.path = std::filesystem::absolute(saved, ignored).lexically_normal(),
                      .size = bytes_,
                      .resumed = resumed_};
  }

  save_result failed(save_failure_kind kind, std::string reason) {
    return failed(failure_of(kind, std::move(reason)));
  }

  save_result failed(save_failure failure) {
    if (!has_part_) return failure;
    // What came is kept on the disk too, so that a resume starts from bytes that are there.
    part_.sync();
    part_.close();
    failure.part = part_path(request_.folder, name_);
    failure.resumable = resumable_;
    return failure;
  }

  const site_settings& settings_;
  const download_request& request_;
  download_observer& observer_;
  std::unique_ptr<CURL, easy_deleter> curl_;
  platform::stoppable_transfer* stop_ = nullptr;
  std::optional<resume_slot> slot_;

  std::optional<own_partial> resuming_;         // the .part this attempt asks the rest of
  std::uint64_t offset_ = 0;                    // its size when the request went out
  std::map<std::string, std::string> headers_;  // the current response's, names in lower case
  std::string redirect_;                        // where the current response sends us

  bool began_ = false;       // the response's body has begun
  bool start_over_ = false;  // the .part cannot be resumed: a fresh request follows
  bool skip_body_ = false;   // a redirect's body, or the .part is whole already
  std::string name_;         // the file's name in the folder
  bool has_part_ = false;    // its .part exists
  platform::output_file part_;
  bool resumable_ = false;  // the .part's record lets the next attempt resume it
  bool resumed_ = false;    // this attempt continues an earlier one's .part
  std::uint64_t bytes_ = 0;
  std::optional<std::uint64_t> total_;
  std::optional<progress_tracker> tracker_;
  std::optional<save_failure> failure_;  // why our own side stopped the transfer

  stall_watch stall_{settings_.stall_timeout};
};

}  // namespace

save_result save_file(const site_settings& settings, const download_request& request,
                      download_observer& observer) {
  return file_transfer(settings, request, observer).run();
}

}  // namespace folvanta
