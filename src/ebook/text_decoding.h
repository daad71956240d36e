#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/ucnv.h>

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

// What a text is read as when its first bytes (at least a mebibyte of them) already settle it,
// as decode_text would settle it on the whole text: an encoding other than UTF-8, without a byte
// order mark. Nothing when only the whole text can tell.
std::optional<std::string> encoding_from_head(std::string_view head);

namespace detail {
struct converter_closer {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
}  // namespace detail

// Text in `encoding` as clean UTF-8, converted piece by piece as it is read: a book in a legacy
// encoding never has its bytes whole in memory beside its text.
class text_converter {
 public:
  // `size_hint`: about how many bytes will come, to make room for the text once. Without
  // `clean` the text is UTF-8 as it came, control characters and all.
  text_converter(const std::string& encoding, std::size_t size_hint, bool clean = true);
  ~text_converter();
  text_converter(const text_converter&) = delete;
  text_converter& operator=(const text_converter&) = delete;

  void add(std::string_view bytes);  // a piece may end inside a character
  decoded_text finish();
  std::string finish_raw();  // not cleaned

 private:
  void convert(std::string_view bytes, bool flush);
  void put(const UChar* unit, const UChar* end);
  void append(UChar32 c);

  std::string encoding_;
  std::unique_ptr<UConverter, detail::converter_closer> source_;
  bool clean_;
  std::string text_;
  std::size_t written_ = 0;
  std::array<UChar, 8192> units_{};
  UChar lead_ = 0;         // a lead surrogate waiting for its trail
  bool after_cr_ = false;  // for cleaned()
};

// A line of metadata (a title, a file name) as clean UTF-8 on one line: line ends and tabs are
// blanks, other control characters are dropped, ill-formed sequences are U+FFFD.
std::string clean_line(std::string_view text);

// The encoding ICU's detector finds likeliest for the first bytes of `sample` among those ICU
// can read, or "" when there is none.
std::string detect_encoding(std::string_view sample);

}  // namespace folvanta::ebook
