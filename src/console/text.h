#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace folvanta {

// The whole number that `text` spells (blanks around it, an optional ASCII sign, decimal digits of
// any script with single underscores between them), or -1. A value outside the 64-bit range is -1
// too, so it can never select an entry.
std::int64_t be_int(std::string_view text);

// `text` without the 29 white-space characters of the stripping set at either end.
std::string strip(std::string_view text);

// `text` without its first `count` code points; empty when it has no more than that.
std::string drop_code_points(std::string_view text, std::size_t count);

// Whether `bytes` is well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

// `bytes` as valid UTF-8: every maximal ill-formed subsequence becomes U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// How many terminal columns `text` takes: two for wide and full-width characters (East Asian
// Width W or F), none for combining marks and format characters, one for the rest.
std::size_t columns_of(std::string_view text);

// `text` cut to at most `columns` terminal columns, ending in "…" when it was cut.
std::string fit_to_columns(std::string_view text, std::size_t columns);

// Text that is safe to hand to a terminal: valid UTF-8 in which every control character except tab
// and line feed (C0, DEL and C1, U+009B being a one-character CSI) and every bidirectional control
// (U+202A to U+202E, U+2066 to U+2069, U+061C, U+200E, U+200F) is replaced by U+FFFD. Joiners and
// other invisible characters that reorder nothing stay.
std::string neutralise(std::string_view text);

}  // namespace folvanta
