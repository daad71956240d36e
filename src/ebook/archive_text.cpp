#include "ebook/archive_text.h"

#include <locale.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

#include <archive.h>
#include <archive_entry.h>

#include "ebook/ebook.h"

namespace folvanta::ebook {
namespace {

using archive_reader = std::unique_ptr<archive, decltype(&archive_read_free)>;

// libarchive turns the names that 7z and ZIP store as Unicode into the thread's locale's
// encoding, and gives none at all in the C locale the program runs in: names are read in UTF-8
// while an archive is open.
class utf8_names {
 public:
  utf8_names() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
    if (utf8_ != locale_t{}) previous_ = uselocale(utf8_);
  }
  ~utf8_names() {
    if (utf8_ == locale_t{}) return;
    uselocale(previous_);
    freelocale(utf8_);
  }
  utf8_names(const utf8_names&) = delete;
  utf8_names& operator=(const utf8_names&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_{};
};

bool ends_with_ascii_case(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  text.remove_prefix(text.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    char ch = text[i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != ending[i]) return false;
  }
  return true;
}

// The entry's name as stored: archives made on Chinese systems often hold GBK names, which
// libarchive gives as they are; only the ASCII ".txt" at their end matters here.
std::string_view entry_name(archive_entry* entry) {
  if (const char* name = archive_entry_pathname(entry)) return name;
  if (const char* name = archive_entry_pathname_utf8(entry)) return name;
  return {};
}

// A TXT of the book, not a folder, a link, or the "._" twin that macOS adds to every file it
// zips (under __MACOSX/).
bool is_book_text(archive_entry* entry) {
  if (archive_entry_filetype(entry) != AE_IFREG) return false;
  const std::string_view name = entry_name(entry);
  const std::size_t slash = name.find_last_of("/\\");
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (base.starts_with("._") || name.starts_with("__MACOSX/")) return false;
  return ends_with_ascii_case(base, ".txt");
}

[[noreturn]] void refuse(const std::filesystem::path& file, archive* reader) {
  const char* reason = archive_error_string(reader);
  throw epub_error("无法读取压缩包 " + file.filename().string() + ": " +
                   (reason != nullptr ? reason : "格式不受支持"));
}

[[noreturn]] void refuse_size(std::size_t limit) {
  throw epub_error("压缩包中的 TXT 文件过大 (超过 " + std::to_string(limit) + " 字节)");
}

// The entry's bytes. A size its header states over the limit is refused before anything is
// read; the bytes are counted as they come all the same, since a header can lie.
std::string read_entry(const std::filesystem::path& file, archive* reader, archive_entry* entry,
                       std::size_t limit) {
  if (archive_entry_size_is_set(entry) != 0 &&
      static_cast<std::uint64_t>(archive_entry_size(entry)) > limit) {
    refuse_size(limit);
  }
  std::string bytes;
  char block[65536];
  for (;;) {
    const la_ssize_t count = archive_read_data(reader, block, sizeof block);
    if (count < 0) refuse(file, reader);
    if (count == 0) return bytes;
    if (bytes.size() + static_cast<std::size_t>(count) > limit) refuse_size(limit);
    bytes.append(block, static_cast<std::size_t>(count));
  }
}

}  // namespace

bool is_archive_name(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  return ends_with_ascii_case(extension, ".zip") || ends_with_ascii_case(extension, ".7z") ||
         ends_with_ascii_case(extension, ".rar");
}

book_file_kind book_file_kind_of(const std::filesystem::path& file) {
  if (is_archive_name(file)) return book_file_kind::archive;
  const std::string extension = file.extension().string();
  return ends_with_ascii_case(extension, ".txt") ? book_file_kind::text : book_file_kind::other;
}

std::string read_text_in_archive(const std::filesystem::path& file, std::size_t limit) {
  const utf8_names names;
  archive_reader reader(archive_read_new(), &archive_read_free);
  if (!reader) throw std::bad_alloc();
  archive_read_support_format_zip(reader.get());
  archive_read_support_format_7zip(reader.get());
  archive_read_support_format_rar(reader.get());
  archive_read_support_format_rar5(reader.get());
  if (archive_read_open_filename(reader.get(), file.c_str(), 65536) != ARCHIVE_OK) {
    refuse(file, reader.get());
  }
  // One pass: the first TXT is read as it passes, a second one refuses the archive.
  std::string text;
  bool found = false;
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) refuse(file, reader.get());
    if (!is_book_text(entry)) continue;
    if (found) {
      throw epub_error("压缩包中有不止一个 TXT 文件, 无法选择");
    }
    found = true;
    text = read_entry(file, reader.get(), entry, limit);
  }
  if (!found) throw epub_error("压缩包中没有 TXT 文件");
  return text;
}

}  // namespace folvanta::ebook
