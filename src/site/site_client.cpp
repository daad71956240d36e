#include "site/site_client.h"

#include <chrono>

#include <libxml/parser.h>

#include "console/text.h"
#include "site/curl_url.h"
#include "site/web_address.h"

namespace folvanta {
namespace {

struct transfer {
  std::string body;
  std::size_t cap = 0;
  bool over_cap = false;
  std::chrono::steady_clock::duration stall_timeout{};
  std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
  curl_off_t bytes_seen = 0;
  bool connected = false;
  bool stalled = false;
};

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& into = *static_cast<transfer*>(user);
  const std::size_t bytes = size * count;
  if (into.body.size() + bytes > into.cap) {
    into.over_cap = true;
    return CURL_WRITEFUNC_ERROR;
  }
  into.body.append(data, bytes);
  return bytes;
}

// Called once the connection is up (new or reused), right before the request goes out: from here on
// the stall timeout applies, before it the connect timeout.
int start_stall_clock(void* user, char*, char*, int, int) {
  auto& progress = *static_cast<transfer*>(user);
  progress.connected = true;
  progress.last_progress = std::chrono::steady_clock::now();
  return CURL_PREREQFUNC_OK;
}

// libcurl's own low-speed check averages over several seconds, so a stall after a burst of headers
// would go unnoticed for that much longer: abort once no byte has moved for the stall timeout.
int watch_for_stall(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto& progress = *static_cast<transfer*>(user);
  if (!progress.connected) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (received + sent != progress.bytes_seen) {
    progress.bytes_seen = received + sent;
    progress.last_progress = now;
    return 0;
  }
  progress.stalled = now - progress.last_progress >= progress.stall_timeout;
  return progress.stalled ? 1 : 0;
}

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

site_client::site_client(console& io, site_settings settings)
    : io_(io), settings_(std::move(settings)), curl_(curl_easy_init()) {
  if (!curl_) throw std::runtime_error("libcurl could not make a handle");
  const std::string user_agent_header = "user-agent: " + settings_.user_agent;
  headers_.reset(curl_slist_append(nullptr, user_agent_header.c_str()));
  if (!headers_) throw std::runtime_error("libcurl could not make a header list");
  configure();
}

void site_client::configure() {
  CURL* curl = curl_.get();
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_.get());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // every coding libcurl can decode
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings_.ca_file.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT,
                   static_cast<long>(settings_.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watch_for_stall);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, start_stall_clock);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
}

std::optional<std::string> site_client::fetch_page(std::string_view address,
                                                   const query_params& params) {
  std::string reason;
  const std::optional<std::string> full_address = build_address(address, params, reason);
  if (!full_address) {
    io_.write_line("请求出错,错误信息:" + reason);
    return std::nullopt;
  }

  io_.flush();  // the screen's progress line stays visible while the page travels
  CURL* curl = curl_.get();
  transfer received;
  received.cap = settings_.body_cap;
  received.stall_timeout = settings_.stall_timeout;
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, full_address->c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &received);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, &received);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

  if (rc != CURLE_OK) {
    if (received.stalled) {
      reason = "连接停滞, " + std::to_string(settings_.stall_timeout.count()) + " 秒内没有收到数据";
    } else if (received.over_cap) {
      reason = "页面超过 " + std::to_string(settings_.body_cap / (1024 * 1024)) + " MiB 上限";
    } else {
      reason = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(rc);
    }
    io_.write_line("请求出错,错误信息:" + reason);
    return std::nullopt;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    io_.write_line("请求出错,错误代码:" + std::to_string(status));
    return std::nullopt;
  }
  if (is_valid_utf8(received.body)) return std::move(received.body);
  return to_valid_utf8(received.body);
}

}  // namespace folvanta
