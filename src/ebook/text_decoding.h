#pragma once

#include <string>
#include <string_view>

namespace folvanta::ebook {

// A TXT file's bytes as clean UTF-8: line ends are "\n", a tab is a blank, other control
// characters and U+FFFE/U+FFFF (which XML cannot carry) are dropped, and every ill-formed
// sequence is one U+FFFD.
struct decoded_text {
  std::string text;
  std::string encoding;  // what the bytes were read as: "UTF-8", "UTF-16LE", "GB18030", "Big5"…
};

// Finds the encoding, in this order: a byte order mark; strict UTF-8; UTF-16 without a mark, by
// its byte pattern; ICU's detector, with GBK and GB2312 read as GB18030. The bytes are taken so
// that UTF-8, the common case, is cleaned where it lies.
decoded_text decode_text(std::string bytes);

// A line of metadata (a title, a file name) as clean UTF-8 on one line: line ends and tabs are
// blanks, other control characters are dropped, ill-formed sequences are U+FFFD.
std::string clean_line(std::string_view text);

// The encoding ICU's detector finds likeliest for the first bytes of `sample` among those ICU
// can read, or "" when there is none.
std::string detect_encoding(std::string_view sample);

}  // namespace folvanta::ebook
