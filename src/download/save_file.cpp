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
#include "download/resume_record.h"
#include "download/utf8_path.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "site/stall_watch.h"

namespace folvanta {
namespace {

using clock_type = std::chrono::steady_clock;

struct easy_deleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct slist_deleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using header_list = std::unique_ptr<curl_slist, slist_deleter>;

char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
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

// One download, from its first request to its result line.
class file_transfer {
 public:
  file_transfer(console& io, const site_settings& settings, const download_request& request)
      : io_(io), settings_(settings), request_(request), curl_(curl_easy_init()) {
    if (!curl_) throw std::runtime_error("libcurl could not make a handle");
  }

  std::string run() {
    if (const auto reason = prepare_folder(request_.folder)) return "下载失败: " + *reason;
    io_.write_line("正在下载: " + request_.address);
    io_.flush();
    platform::stoppable_transfer stop;
    stop_ = &stop;
    // A second request only when the first one showed that the .part cannot be resumed.
    std::string result = attempt(find_resumable());
    if (start_over_) {
      remove_partial(request_.folder, resuming_->name);
      result = attempt(std::nullopt);
    }
    return result;
  }

 private:
  // The .part that an earlier attempt left for this address, when it can be resumed.
  std::optional<partial_download> find_resumable() {
    std::optional<partial_download> partial = find_partial(request_.folder, request_.address);
    if (!partial) return std::nullopt;
    std::error_code error;
    const std::uintmax_t size =
        std::filesystem::file_size(part_path(request_.folder, partial->name), error);
    if (error || size == 0 || partial->record.validator.empty()) {
      // Without a validator, a range could join two versions of the file: start afresh.
      remove_partial(request_.folder, partial->name);
      return std::nullopt;
    }
    offset_ = size;
    return partial;
  }

  // One request; the result line.
  std::string attempt(std::optional<partial_download> resuming) {
    resuming_ = std::move(resuming);
    if (!resuming_) offset_ = 0;
    began_ = start_over_ = skip_body_ = has_part_ = resumable_ = false;
    name_.clear();
    bytes_ = 0;
    total_.reset();
    meter_.reset();
    failure_.clear();
    headers_.clear();
    stall_ = stall_watch(settings_.stall_timeout);
    const header_list request_headers = configure();
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl_.get(), CURLOPT_ERRORBUFFER, error_buffer);
    CURLcode rc = curl_easy_perform(curl_.get());
    curl_easy_setopt(curl_.get(), CURLOPT_ERRORBUFFER, nullptr);
    if (rc == CURLE_OK && !began_ && !begin_body()) rc = CURLE_WRITE_ERROR;
    if (start_over_) return {};
    if (meter_) meter_->finish(bytes_);
    if (rc == CURLE_OK) return finish();

    std::string reason;
    if (stop_->stop_requested()) {
      reason = "已取消 (Ctrl+C)";
    } else if (stall_.stalled()) {
      reason = "连接停滞, " + std::to_string(settings_.stall_timeout.count()) + " 秒内没有收到数据";
    } else if (!failure_.empty()) {
      reason = failure_;
    } else {
      reason = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(rc);
    }
    return failed(reason);
  }

  header_list configure() {
    CURL* curl = curl_.get();
    curl_easy_reset(curl);
    header_list headers(
        curl_slist_append(nullptr, ("user-agent: " + settings_.user_agent).c_str()));
    if (!request_.referer.empty()) {
      headers.reset(curl_slist_append(headers.release(), ("referer: " + request_.referer).c_str()));
    }
    if (resuming_) {
      const std::string if_range = "if-range: " + resuming_->record.validator;
      headers.reset(curl_slist_append(headers.release(), if_range.c_str()));
      curl_easy_setopt(curl, CURLOPT_RANGE, (std::to_string(offset_) + "-").c_str());
    }
    if (!headers) throw std::runtime_error("libcurl could not make a header list");
    curl_easy_setopt(curl, CURLOPT_URL, request_.address.c_str());
    // No content coding is asked for, so the body is the file's bytes and a resume offset counts
    // them.
    apply_site_settings(curl, settings_, headers.get(), "http,https");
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

  // Every header line of every response, redirects included: a status line starts a new set.
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& self = *static_cast<file_transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      self.headers_.clear();
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      std::string name(trim(line.substr(0, colon)));
      for (char& c : name) c = lower_ascii(c);
      self.headers_.emplace(std::move(name), trim(line.substr(colon + 1)));
    }
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& self = *static_cast<file_transfer*>(user);
    const std::size_t bytes = size * count;
    if (!self.began_ && !self.begin_body()) return CURL_WRITEFUNC_ERROR;
    if (self.skip_body_) return bytes;
    if (const std::error_code error = self.part_.write({data, bytes})) {
      self.failure_ = "无法写入文件: " + describe_file_error(error);
      return CURL_WRITEFUNC_ERROR;
    }
    self.bytes_ += bytes;
    self.meter_->update(self.bytes_);
    return bytes;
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
    if (self.meter_) self.meter_->update(self.bytes_);
    return self.stall_.check(received, sent, clock_type::now()) ? 1 : 0;
  }

  std::string header(const std::string& name) const {
    const auto found = headers_.find(name);
    return found == headers_.end() ? std::string() : found->second;
  }

  // The final response has begun (or ended without a body): decides what its body becomes.
  // False stops the transfer.
  bool begin_body() {
    began_ = true;
    long status = 0;
    curl_easy_getinfo(curl_.get(), CURLINFO_RESPONSE_CODE, &status);
    if (resuming_ && status == 206) return continue_part(false);
    if (resuming_ && status == 416) return continue_part(true);
    if (status == 200) return start_part();
    failure_ = "服务器回应 " + std::to_string(status);
    return false;
  }

  // The server sends the rest of the file (206): append it to the .part. Or nothing is left to
  // send from the offset (416): the .part is whole when the file is as long as it.
  bool continue_part(bool nothing_left) {
    const std::optional<content_range> range = read_content_range(header("content-range"));
    const bool fits = range && (nothing_left ? range->total == offset_ : range->first == offset_);
    if (!fits) {
      start_over_ = true;
      return false;
    }
    name_ = resuming_->name;
    resumable_ = true;
    total_ = range->total;
    std::error_code error;
    part_ = platform::output_file::continue_at(part_path(request_.folder, name_), offset_, error);
    has_part_ = true;
    if (error) {
      failure_ = "无法继续写入 " + shown_path(part_path(request_.folder, name_)) + ": " +
                 describe_file_error(error);
      return false;
    }
    bytes_ = offset_;
    skip_body_ = nothing_left;
    meter_.emplace(io_, name_, bytes_, total_);
    return true;
  }

  // The whole file comes: a new .part under a name that no other file has. A .part being resumed
  // is dropped first: the server ignored the range, or the file changed since.
  bool start_part() {
    if (resuming_) remove_partial(request_.folder, resuming_->name);
    resuming_.reset();
    offset_ = bytes_ = 0;
    const char* effective = nullptr;
    curl_easy_getinfo(curl_.get(), CURLINFO_EFFECTIVE_URL, &effective);
    const std::string content_disposition = header("content-disposition");
    const std::string content_type = header("content-type");
    const std::string chosen = choose_file_name({.content_disposition = content_disposition,
                                                 .content_type = content_type,
                                                 .address = effective ? effective : "",
                                                 .title = request_.title});
    std::error_code error;
    for (unsigned n = 0; n < 10000; ++n) {
      name_ = numbered_file_name(chosen, n);
      if (exists(request_.folder / path_from_utf8(name_)) ||
          exists(record_path(request_.folder, name_))) {
        continue;
      }
      part_ = platform::output_file::create_new(part_path(request_.folder, name_), error);
      if (error != std::errc::file_exists) break;
    }
    if (!part_.is_open()) {
      name_.clear();
      failure_ = "无法创建 " + shown_path(part_path(request_.folder, name_)) + ": " +
                 describe_file_error(error);
      return false;
    }
    const std::string etag = header("etag");
    const std::string validator =
        !etag.empty() && !etag.starts_with("W/") ? etag : header("last-modified");
    has_part_ = true;
    // Even without a validator the record marks the .part as this address's, so that the next
    // attempt replaces it instead of leaving it beside a new one.
    resumable_ =
        write_record(request_.folder, name_, {request_.address, validator}) && !validator.empty();
    curl_off_t length = -1;
    curl_easy_getinfo(curl_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) total_ = static_cast<std::uint64_t>(length);
    meter_.emplace(io_, name_, bytes_, total_);
    return true;
  }

  static bool exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
  }

  // The body has arrived whole: to disk, then under its own name.
  std::string finish() {
    if (total_ && bytes_ != *total_) {
      return failed("文件不完整: 收到 " + format_size(bytes_) + ", 应为 " + format_size(*total_));
    }
    const std::filesystem::path part = part_path(request_.folder, name_);
    std::error_code error = part_.sync();
    if (!error) error = part_.close();
    if (error) return failed("无法写入文件: " + describe_file_error(error));
    // Another file may have taken the name meanwhile: it is never overwritten.
    std::filesystem::path saved = request_.folder / path_from_utf8(name_);
    for (unsigned n = 1; exists(saved) && n < 10000; ++n) {
      saved = request_.folder / path_from_utf8(numbered_file_name(name_, n));
    }
    std::filesystem::rename(part, saved, error);
    if (error) return failed("无法保存为 " + shown_path(saved) + ": " + describe_file_error(error));
    std::filesystem::remove(record_path(request_.folder, name_), error);
    platform::sync_folder(request_.folder);
    return "已保存到: " + shown_path(saved) + " (" + format_size(bytes_) + ")";
  }

  std::string failed(const std::string& reason) {
    if (!has_part_) return "下载失败: " + reason;
    part_.close();
    std::string line = "下载失败: " + reason + "; 未完成的文件保留为 " +
                       shown_path(part_path(request_.folder, name_));
    if (resumable_) line += ", 再次选择此条目即可续传";
    return line;
  }

  console& io_;
  const site_settings& settings_;
  const download_request& request_;
  std::unique_ptr<CURL, easy_deleter> curl_;
  platform::stoppable_transfer* stop_ = nullptr;

  std::optional<partial_download> resuming_;    // the .part this attempt asks the rest of
  std::uint64_t offset_ = 0;                    // its size when the request went out
  std::map<std::string, std::string> headers_;  // the current response's, names in lower case

  bool began_ = false;       // the final response's body has begun
  bool start_over_ = false;  // the .part cannot be resumed: a fresh request follows
  bool skip_body_ = false;   // the .part is whole already
  std::string name_;         // the file's name in the folder
  bool has_part_ = false;    // its .part exists
  platform::output_file part_;
  bool resumable_ = false;  // the .part's record carries a validator
  std::uint64_t bytes_ = 0;
  std::optional<std::uint64_t> total_;
  std::optional<progress_meter> meter_;
  std::string failure_;  // why our own side stopped the transfer

  stall_watch stall_{settings_.stall_timeout};
};

}  // namespace

std::string save_file(console& io, const site_settings& settings, const download_request& request) {
  return file_transfer(io, settings, request).run();
}

}  // namespace folvanta
