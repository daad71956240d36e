#pragma once
// Unicode text as the whole program reads it: UTF-8 throughout, positions and lengths in code
// points, widths in terminal columns.
#include <cstddef>
#include <string>
#include <string_view>

#include <unicode/umachine.h>

namespace folvanta {

// Whether `c` is Unicode white space (the 25 characters of the White_Space property).
bool is_white_space(UChar32 c);

// `text` without white space and the separators U+001C to U+001F (29 characters) at either end.
std::string strip(std::string_view text);

// Whether `bytes` is well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

// `bytes` as valid UTF-8: every maximal ill-formed subsequence becomes U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// How many terminal columns `text` takes: two for wide and full-width characters (East Asian
// Width W or F), none for combining marks and format characters, one for the rest.
std::size_t columns_of(std::string_view text);

// `text` cut to at most `columns` terminal columns, ending in "…" when it was cut.
std::string fit_to_columns(std::string_view text, std::size_t columns);

}  // namespace folvanta
