#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "catalogue.h"

namespace folvanta::sample {

struct chapter {
  std::string heading;  // "第一章　风起"
  std::vector<std::string> paragraphs;
};

// Invented chapters made from a book's own data (its description lines, woven into
// stock sentences), always the same for the same book.
chapter make_chapter(const book& item, int number);

// The book's size as the catalogue writes it ("4.21 MB", "860 KB") in bytes; 2 MB when it
// cannot be read.
std::size_t size_in_bytes(const book& item);

// The text files behind the download links, as big as a real book's: the whole book, chapter
// after chapter until it has the size the catalogue gives, and a sample of about half that,
// opening with the book's card.
std::string whole_book_file(const book& item);
std::string sample_file(const book& item, const category& group);

}  // namespace folvanta::sample
