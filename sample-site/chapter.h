#pragma once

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

// The text files behind the download links: the first chapter alone, and a longer
// sample with the book's card and two chapters.
std::string first_chapter_file(const book& item);
std::string sample_file(const book& item, const category& group);

}  // namespace folvanta::sample
