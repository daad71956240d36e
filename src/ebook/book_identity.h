#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace folvanta::ebook {

// "urn:uuid:…", a name-based UUID (version 5, SHA-1) of the book's text: the same text always
// gives the same identifier, so a reader takes a converted book again as the same book.
std::string text_identifier(std::string_view text);

// "zh-Hant" when characters that exist only in traditional form outnumber their simplified
// counterparts, else "zh-Hans". Readers offer Chinese fonts by these tags.
std::string chinese_language_tag(std::string_view text);

// The time in the form dcterms:modified takes: 2024-05-01T12:00:00Z.
std::string modified_timestamp(std::int64_t seconds_since_epoch);

}  // namespace folvanta::ebook
