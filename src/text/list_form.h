#pragma once

#include <string>
#include <vector>

namespace folvanta {

// The pieces as a list: "[", each piece quoted, ", " between them, "]"; "[]" for none.
//
// Each piece is written the way Python's repr writes a str, so unusual pieces stay readable and
// unambiguous: single quotes, or double quotes when the piece holds a single quote and no double
// quote; a backslash and the chosen quote are escaped with a backslash; tab, line feed and
// carriage return as \t \n \r; every other non-printable character (controls, format characters,
// separators other than the blank, unassigned and private-use code points) as \xhh, \uhhhh or
// \Uhhhhhhhh. Ill-formed UTF-8 shows as U+FFFD.
std::string list_form(const std::vector<std::string>& pieces);

}  // namespace folvanta
