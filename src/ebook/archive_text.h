#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace folvanta::ebook {

// The largest TXT taken out of an archive: far above any novel, far below what a small archive
// of repeated bytes can expand to.
inline constexpr std::size_t archive_text_limit = 256 * 1024 * 1024;

// Whether the file is a ZIP, 7z or RAR archive, by its name's extension.
bool is_archive_name(const std::filesystem::path& file);

// Which archives are read: ZIP only, or also 7z and RAR, whose decoders are larger and which a
// server's file should not reach unless the reader asks.
enum class archive_formats { zip, zip_7z_rar };

// The bytes of the one TXT file inside the archive open on `descriptor` (`file` names it in
// messages). Throws epub_error, in one line, when the archive cannot be read, holds no TXT or
// more than one, or when reaching its TXT decompresses more than `limit` bytes, the entries
// passed over included.
std::string read_text_in_archive(int descriptor, const std::filesystem::path& file,
                                 archive_formats formats, std::size_t limit = archive_text_limit);
// The same for the archive at `file`, every format read.
std::string read_text_in_archive(const std::filesystem::path& file,
                                 std::size_t limit = archive_text_limit);

}  // namespace folvanta::ebook
