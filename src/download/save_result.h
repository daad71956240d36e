#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/output_file.h"
#include "text/outcome.h"

namespace folvanta {

// A file saved whole under its own name.
struct saved_file {
  std::filesystem::path path;  // absolute
  std::uint64_t size = 0;
  bool resumed = false;  // what an earlier attempt left was completed, not fetched again
  std::string etag{};    // the validators the last response gave, empty when none
  std::string last_modified{};
  std::string address{};  // where the file came from, after redirects
  // The file itself, so that what reads it next reads this file and no other put in its place.
  platform::file_identity identity{};
};

enum class save_failure_kind {
  http_status,   // the server answered with a status that brings no file
  no_response,   // no connection, a broken transfer or a redirect loop: libcurl's words
  stalled,       // no data within the stall timeout, or no connection within the connect timeout
  cancelled,     // Ctrl+C
  local_file,    // the folder or the file could not be made, written or renamed
  refused_link,  // a redirect to an address that is no http or https one
};

struct save_failure {
  save_failure_kind kind = save_failure_kind::no_response;
  std::string reason;    // in words, for the reader
  long http_status = 0;  // with save_failure_kind::http_status
  // With http_status: the wait its Retry-After asked for, counted from when it came.
  std::optional<std::chrono::seconds> retry_after{};
  int transfer_code = 0;       // with no_response and stalled: libcurl's result code
  std::filesystem::path part;  // the unfinished file kept in the folder; empty when none is
  bool resumable = false;      // picking the same link again asks for the rest of `part`
};

// What save_file gives: the saved file, or why there is none.
class save_result : public outcome<saved_file, save_failure> {
 public:
  using outcome::outcome;
  const saved_file& saved() const { return **this; }
};

// The EPUB made beside a saved book, or why none was.
struct book_epub {
  std::filesystem::path path;  // empty when none was made
  std::size_t chapter_count = 0;
  std::string failure;  // one line for the reader; empty when the EPUB was made
  // Why the EPUB has no cover though the book page shows one; empty otherwise.
  std::string no_cover{};

  bool made() const { return failure.empty(); }
};

// The line that ends a save for the reader: "已保存到: {path} ({size})", then
// ", EPUB: {epub} ({N} 章)" (then ", 无封面: {why}" when its cover did not come) or
// ", 未能生成 EPUB: {reason}" when an EPUB was tried; or
// "下载失败: {reason}" followed by where the unfinished file is kept and whether picking the link
// again resumes it.
std::string result_line(const save_result& result,
                        const std::optional<book_epub>& epub = std::nullopt);

}  // namespace folvanta
