#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace folvanta {

// Whether a saved file changed on the server: asked with a HEAD carrying the validators it was
// saved with, so that no byte of the file comes back.
struct file_check_request {
  std::string address;        // the file's link
  std::string referer;        // sent as a download sends it; empty for none
  std::string etag;           // sent as If-None-Match when not empty
  std::string last_modified;  // sent as If-Modified-Since when not empty
};

// What the server's headers said.
struct file_check_answer {
  long status = 0;  // 304 when the validators still match, else 200
  std::string etag;
  std::string last_modified;
  std::optional<std::int64_t> length;  // Content-Length, when the server gave one
};

}  // namespace folvanta
