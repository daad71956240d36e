#pragma once
// What every resolved link must satisfy before the program may hand it to a browser.
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/open_link.h"

namespace folvanta::fuzz {

inline void check_web_result(const std::optional<std::string>& result, std::string_view link) {
  if (!result) return;
  check(result->starts_with("http://") || result->starts_with("https://"),
        "a resolved link is an http or https address with its scheme in lower case", link);
  check(is_web_address(*result), "a resolved link passes is_web_address", link);
  for (const char c : *result) {
    const auto byte = static_cast<unsigned char>(c);
    check(byte > 0x20 && byte != 0x7F, "a resolved link holds no blank or control byte", link);
  }
}

}  // namespace folvanta::fuzz
