/*
 * Gathers a response's header fields line by line and reads from them what resuming needs: a
 * validator and the parsed Content-Range. Malformed ranges give nothing rather than a partly
 * filled result.
 */
#include "download/response_headers.h"

#include <charconv>

#include "text/ascii.h"

namespace folvanta {
namespace {

// The whole text must be digits: "", "-1", "12x" and a value beyond 64 bits all give nothing.
std::optional<std::uint64_t> read_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

void response_headers::take_line(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    fields_.clear();
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    // Split at the first colon, so a value such as a time may hold more of them. emplace keeps the
    // first of repeated fields.
    fields_.emplace(ascii_lower(trim_ascii_blanks(line.substr(0, colon))),
                    trim_ascii_blanks(line.substr(colon + 1)));
  }
}

std::string response_headers::field(const std::string& lower_case_name) const {
  const auto found = fields_.find(lower_case_name);
  return found == fields_.end() ? std::string() : found->second;
}

// A weak ETag (W/) does not promise identical bytes, so it cannot vouch for joining two parts of a
// file.
std::string response_headers::validator() const {
  const std::string etag = field("etag");
  return !etag.empty() && !etag.starts_with("W/") ? etag : field("last-modified");
}

std::optional<content_range> read_content_range(std::string_view value) {
  value = trim_ascii_blanks(value);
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

}  // namespace folvanta
