#pragma once
// Text that came from outside (a page, a file, the command line), made safe to hand to a
// terminal.
#include <string>
#include <string_view>

namespace folvanta {

// Text that is safe to hand to a terminal: valid UTF-8 in which every control character except tab
// and line feed (C0, DEL and C1, U+009B being a one-character CSI) and every bidirectional control
// (U+202A to U+202E, U+2066 to U+2069, U+061C, U+200E, U+200F) is replaced by U+FFFD. Joiners and
// other invisible characters that reorder nothing stay.
std::string neutralise(std::string_view text);

// neutralise, and every line or field break (LF, CR, tab, U+2028, U+2029) a blank: for output of
// one item per line, where a break inside an item would forge another line or field.
std::string one_line(std::string_view text);

}  // namespace folvanta
