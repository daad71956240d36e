#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/printable.h"  // neutralise, which the console applies to everything it writes

namespace folvanta {

// The whole number that `text` spells (blanks around it, an optional ASCII sign, decimal digits of
// any script with single underscores between them), or -1. A value outside the 64-bit range is -1
// too, so it can never select an entry.
std::int64_t be_int(std::string_view text);

}  // namespace folvanta
