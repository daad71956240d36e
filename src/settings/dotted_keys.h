#pragma once
// A guard in front of toml++ for the files a user gives (config and layout): toml++ reads each
// part of a dotted key by recursion, so a key of tens of thousands of parts overflows the stack.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace folvanta {

// The most dotted parts a key or table header may have; no real file comes near it.
inline constexpr std::size_t most_key_parts = 64;
inline constexpr std::string_view overdotted_key_problem =
    "a key or table header has more than 64 dotted parts";

// The line (counted from 1) of the first key or table header in the TOML `text` with more than
// most_key_parts dotted parts; nothing when there is none. Dots inside strings and comments are no
// parts; a value outside strings has at most one (a float, a time).
std::optional<std::size_t> line_of_overdotted_key(std::string_view text);

// The same as "LINE: problem", to follow "FILE:" in an error line.
std::optional<std::string> overdotted_key(std::string_view text);

}  // namespace folvanta
