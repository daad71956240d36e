#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ebook/outline.h"

namespace folvanta::ebook {

// Output that is either kept or only measured, so that one writer gives a page and its size.
class page_text {
 public:
  explicit page_text(std::string* kept = nullptr) : kept_(kept) {}

  void append(std::string_view text) {
    size_ += text.size();
    if (kept_ != nullptr) kept_->append(text);
  }
  // Text as XML character data or an attribute value.
  void append_escaped(std::string_view text);
  std::size_t size() const { return size_; }

 private:
  std::string* kept_;
  std::size_t size_ = 0;
};

std::size_t escaped_size(std::string_view text);

// The markup around one paragraph: "<p>" and "</p>\n".
inline constexpr std::size_t paragraph_markup = 8;

// A section's XHTML page: its title as a heading, then one <p> per paragraph (for_each_paragraph).
// Gives the characters of the book's text it holds, blanks not counted.
std::size_t write_section_page(page_text& page, const section& part, std::string_view language);

}  // namespace folvanta::ebook
