#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include <unicode/utf8.h>

namespace folvanta {

// U+FFFD, which stands for each ill-formed sequence wherever text is made valid.
inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// One step through UTF-8 text: a code point and where its bytes lie. Each maximal ill-formed
// subsequence is one step of value -1, so U+FFFD replaces exactly one of them.
struct code_point {
  UChar32 value;
  std::size_t begin;
  std::size_t end;

  bool ill_formed() const { return value < 0; }
};

// The code points of UTF-8 text in order, decoded by ICU's U8_NEXT: `for (code_point c :
// code_points(text))`. At the end an iterator reads {-1, size, size}, which no character test
// accepts.
class code_points {
 public:
  class iterator {
   public:
    using value_type = code_point;
    using difference_type = std::ptrdiff_t;

    iterator() = default;
    iterator(std::string_view text, std::size_t at) : text_(text) { decode(at); }

    const code_point& operator*() const { return current_; }
    const code_point* operator->() const { return &current_; }
    iterator& operator++() {
      decode(current_.end);
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return current_.begin == text_.size(); }

   private:
    void decode(std::size_t at) {
      current_ = {-1, at, at};
      if (at == text_.size()) return;
      // A code point takes at most four bytes, so ICU's 32-bit offsets only ever see this small
      // window, however long the text.
      const auto window =
          static_cast<std::int32_t>(std::min<std::size_t>(text_.size() - at, U8_MAX_LENGTH));
      std::int32_t length = 0;
      U8_NEXT(text_.data() + at, length, window, current_.value);
      current_.end = at + static_cast<std::size_t>(length);
    }

    std::string_view text_;
    code_point current_{-1, 0, 0};
  };

  explicit code_points(std::string_view text) : text_(text) {}
  iterator begin() const { return {text_, 0}; }
  std::default_sentinel_t end() const { return {}; }

 private:
  std::string_view text_;
};

// Copies `text`, writing U+FFFD for each ill-formed sequence and each code point for which
// `replace` holds.
template <typename Predicate>
std::string replace_code_points(std::string_view text, Predicate replace) {
  std::string out;
  out.reserve(text.size());
  for (const code_point c : code_points(text)) {
    if (c.ill_formed() || replace(c.value)) {
      out.append(replacement_character);
    } else {
      out.append(text.substr(c.begin, c.end - c.begin));
    }
  }
  return out;
}

}  // namespace folvanta
