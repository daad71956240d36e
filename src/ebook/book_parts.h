#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ebook/ebook.h"
#include "ebook/outline.h"

namespace folvanta::ebook {

// One file of a book split in parts, or the whole book.
struct book_part {
  std::vector<section> sections;
  std::string name;  // the volume's title when split by volume, else ""
};

// The book in parts: one per volume (what stands before the first volume goes with it, and what
// stands after the last one with that one), one every `chapters_per_part` chapters, or whole.
std::vector<book_part> split_book(const std::vector<section>& sections, split_mode mode,
                                  std::size_t chapters_per_part);

// "OUT 03 第三卷 风云.epub" beside `output` for part `index` (from 0) of `count`; `output` itself
// when the book is whole.
std::filesystem::path part_path(const std::filesystem::path& output, std::size_t index,
                                std::size_t count, std::string_view name);

}  // namespace folvanta::ebook
