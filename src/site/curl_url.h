#pragma once

#include <optional>
#include <string>

#include "site/curl_handles.h"

namespace folvanta {

// One part of a parsed address (or the whole of it), or nothing when libcurl cannot give it.
inline std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string copy(text);
  curl_free(text);
  return copy;
}

}  // namespace folvanta
