#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace folvanta {

// The header fields of the response being received, names in lower case. A status line starts a
// new set: only the last response's fields are kept.
class response_headers {
 public:
  // One header line as libcurl hands it over, line end included.
  void take_line(std::string_view line);
  // The field's value, trimmed; empty when the response has none.
  std::string field(const std::string& lower_case_name) const;
  // The validator that names this version of the file: a strong ETag, else Last-Modified; empty
  // when there is neither.
  std::string validator() const;

 private:
  std::map<std::string, std::string> fields_;
};

// A Content-Range value: "bytes first-last/total" (total may be "*"), or "bytes */total".
struct content_range {
  std::optional<std::uint64_t> first;
  std::optional<std::uint64_t> total;
};
std::optional<content_range> read_content_range(std::string_view value);

}  // namespace folvanta
