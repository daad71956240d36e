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

// The bytes of the one TXT file inside `archive`. Throws epub_error, in one line, when the
// archive cannot be read, holds no TXT or more than one, or its TXT is larger than `limit`.
std::string read_text_in_archive(const std::filesystem::path& archive,
                                 std::size_t limit = archive_text_limit);

}  // namespace folvanta::ebook
