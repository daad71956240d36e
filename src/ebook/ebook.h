#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace folvanta::ebook {

// What the reader knows of a book besides its text. Empty fields are left out of the book,
// except the title, which a file's name gives when it is empty.
struct book_details {
  std::string title;
  std::string author;
  std::string description;
  std::optional<std::int64_t> modified;  // seconds since 1970 for dcterms:modified; now if unset
};

struct epub_book {
  std::filesystem::path path;
  std::size_t chapter_count = 0;  // chapters, special sections and the preface; not volumes
  std::size_t volume_count = 0;
  std::string encoding;      // what the text was read as
  std::string heading_rule;  // "第N章", "Chapter N"…, or "" for a book cut into parts
  std::vector<std::string> numbering_problems;  // "第 37 章 缺失"…
};

// A conversion that did not happen; what() is one line for the reader.
class epub_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of a TXT book, from a file or an archive, as an EPUB at `output`.
epub_book convert_text_to_epub(std::string bytes, const book_details& details,
                               const std::filesystem::path& output);

// A TXT file, or a ZIP, 7z or RAR archive holding one TXT, as an EPUB: by default beside it, with
// the same name and ".epub", and the file's name as the title when the details give none.
epub_book convert_file_to_epub(const std::filesystem::path& text_file, book_details details,
                               std::filesystem::path output = {});

// What a saved file is to the converter, by its name's extension.
enum class book_file_kind { text, archive, other };
book_file_kind book_file_kind_of(const std::filesystem::path& file);

// The titles of the chapters (special sections included, volumes and the preface not) that the
// converter finds in a TXT file or the TXT inside an archive, in order; none for a book without
// headings. Throws epub_error, in one line, when the file cannot be read.
std::vector<std::string> chapter_titles(const std::filesystem::path& book_file);
// The same for a file whose name does not tell what it is (a .part): `kind` says.
std::vector<std::string> chapter_titles(const std::filesystem::path& book_file,
                                        book_file_kind kind);

std::filesystem::path epub_path_beside(const std::filesystem::path& text_file);

}  // namespace folvanta::ebook
