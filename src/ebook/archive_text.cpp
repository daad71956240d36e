#include "ebook/archive_text.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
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

// Reads what libarchive decompresses, the entries passed over included, up to one budget for
// the whole archive: a small solid 7z can hide gigabytes before its TXT.
class decompression_budget {
 public:
  explicit decompression_budget(std::size_t limit) : left_(limit), limit_(limit) {}

  // The entry's bytes, kept in `kept` unless it is null. A size its header states over the
  // budget is refused before anything is read; the bytes are counted as they come all the
  // same, since a header can lie.
  void read(const std::filesystem::path& file, archive* reader, archive_entry* entry,
            std::string* kept) {
    if (archive_entry_size_is_set(entry) != 0 &&
        static_cast<std::uint64_t>(archive_entry_size(entry)) > left_ && kept != nullptr) {
      refuse_size(limit_);
    }
    char block[65536];
    for (;;) {
      const la_ssize_t count = archive_read_data(reader, block, sizeof block);
      if (count < 0) refuse(file, reader);
      if (count == 0) return;
      if (static_cast<std::size_t>(count) > left_) refuse_size(limit_);
      left_ -= static_cast<std::size_t>(count);
      if (kept != nullptr) kept->append(block, static_cast<std::size_t>(count));
    }
  }

 private:
  std::size_t left_;
  std::size_t limit_;
};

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

std::string read_text_in_archive(int descriptor, const std::filesystem::path& file,
                                 archive_formats formats, std::size_t limit) {
  const utf8_names names;
  archive_reader reader(archive_read_new(), &archive_read_free);
  if (!reader) throw std::bad_alloc();
  archive_read_support_format_zip(reader.get());
  if (formats == archive_formats::zip_7z_rar) {
    archive_read_support_format_7zip(reader.get());
    archive_read_support_format_rar(reader.get());
    archive_read_support_format_rar5(reader.get());
  }
  if (archive_read_open_fd(reader.get(), descriptor, 65536) != ARCHIVE_OK) {
    refuse(file, reader.get());
  }
  // One pass: the first TXT is read as it passes, a second one refuses the archive.
  decompression_budget budget(limit);
  std::string text;
  bool found = false;
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) refuse(file, reader.get());
    if (!is_book_text(entry)) {
      budget.read(file, reader.get(), entry, nullptr);
      continue;
    }
    if (found) {
      throw epub_error("压缩包中有不止一个 TXT 文件, 无法选择");
    }
    found = true;
    budget.read(file, reader.get(), entry, &text);
  }
  if (!found) throw epub_error("压缩包中没有 TXT 文件");
  return text;
}

std::string read_text_in_archive(const std::filesystem::path& file, std::size_t limit) {
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    throw epub_error("无法读取压缩包 " + file.filename().string() + ": " + std::strerror(errno));
  }
  struct closer {
    int descriptor;
    ~closer() { ::close(descriptor); }
  } close_at_end{descriptor};
  return read_text_in_archive(descriptor, file, archive_formats::zip_7z_rar, limit);
}

}  // namespace folvanta::ebook
