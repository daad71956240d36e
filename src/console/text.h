#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace folvanta {

// The whole number that `text` spells (blanks around it, an optional ASCII sign, decimal digits of
// any script with single underscores between them), or -1. A value outside the 64-bit range is -1
// too, so it can never select an entry.
std::int64_t be_int(std::string_view text);

// Text that is safe to hand to a terminal: valid UTF-8 in which every control character except tab
// and line feed (C0, DEL and C1, U+009B being a one-character CSI) and every bidirectional control
// (U+202A to U+202E, U+2066 to U+2069, U+061C, U+200E, U+200F) is replaced by U+FFFD. Joiners and
// other invisible characters that reorder nothing stay.
std::string neutralise(std::string_view text);

}  // namespace folvanta
