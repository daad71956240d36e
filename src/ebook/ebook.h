#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_file.h"

namespace folvanta::ebook {

// What the reader knows of a book besides its text. Empty fields are left out of the book,
// except the title, which a file's name gives when it is empty.
struct book_details {
  std::string title;
  std::string author;
  std::string description;
  std::optional<std::int64_t> modified;  // seconds since 1970 for dcterms:modified; now if unset
};

enum class split_mode { whole, volumes, chapters };

// How a conversion is made. The defaults are those of an EPUB made beside a saved book.
struct conversion_options {
  // OpenCC configuration (chinese_conversions()) to convert the text and metadata by, or "".
  std::string chinese;
  split_mode split = split_mode::whole;
  std::size_t chapters_per_part = 0;  // for split_mode::chapters
  // The cover's bytes: a JPEG, PNG or GIF (cover_media_type) of at most cover_size_limit.
  std::string cover;
  // Whether a 7z or RAR archive is read; ZIP always is. A server's file should not reach their
  // decoders unless the reader asks.
  bool read_7z_and_rar = true;
  bool follow_links = false;  // read the book through a link at its name
  // The book must be this file: the one a save wrote, not one swapped in since.
  std::optional<platform::file_identity> expected_file;
  bool replace_existing = false;         // an EPUB already at the output's name is replaced
  std::function<bool()> stop_requested;  // asked now and then, from any thread
  std::function<void(std::size_t pages_done, std::size_t pages)> progress;
};

struct chapter_size {
  std::string title;
  std::size_t characters = 0;
};

// The characters of text read against those written, blanks (white space, zero-width spaces,
// byte order marks) left out of both; a heading written twice in a row counts as written once
// per copy, though the page shows it once.
struct text_ledger {
  std::size_t read = 0;
  std::size_t written = 0;
  bool balanced() const { return read == written; }
};

struct epub_book {
  std::filesystem::path path;                // the first file written
  std::vector<std::filesystem::path> paths;  // every file: one, or one per part
  std::size_t chapter_count = 0;  // chapters, special sections and the preface; not volumes
  std::size_t volume_count = 0;
  std::string encoding;      // what the text was read as
  std::string language;      // zh-Hans or zh-Hant
  std::string heading_rule;  // "第N章", "Chapter N"…, or "" for a book cut into parts
  std::vector<std::string> numbering_problems;  // "第 37 章 缺失"…
  std::vector<std::int64_t> gaps;               // each missing chapter number
  std::vector<std::int64_t> repeats;
  chapter_size longest;
  chapter_size shortest;
  text_ledger ledger;
};

// A conversion that did not happen; what() is one line for the reader.
class epub_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The reader stopped it (Ctrl+C); nothing was left behind.
class epub_stopped : public epub_error {
 public:
  epub_stopped() : epub_error("已中断") {}
};

// The bytes of a TXT book, from a file or an archive, as an EPUB at `output`.
epub_book convert_text_to_epub(std::string bytes, const book_details& details,
                               const std::filesystem::path& output,
                               const conversion_options& options = {});

// A TXT file, or a ZIP, 7z or RAR archive holding one, as an EPUB: by default beside it, with
// the same name and ".epub", and the file's name as the title when the details give none. A TXT
// larger than archive_text_limit is refused before it is read.
epub_book convert_file_to_epub(const std::filesystem::path& text_file, book_details details,
                               std::filesystem::path output = {},
                               const conversion_options& options = {});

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

// A cover image's media type judged by its first bytes: "image/jpeg", "image/png", "image/gif",
// or nothing for anything else.
inline constexpr std::size_t cover_size_limit = 5 * 1024 * 1024;
std::optional<std::string> cover_media_type(std::string_view bytes);

}  // namespace folvanta::ebook
