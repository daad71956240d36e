#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "ebook/ebook.h"
#include "ebook/epub_writer.h"
#include "ebook/outline.h"

namespace folvanta::ebook {

// Writes the outline of `text` as one EPUB at `output`, or one per part, each under a temporary
// name until the ledger of characters read and written balances; then gives each its name.
// When the ledger does not balance nothing is left behind and epub_error says where text went
// missing first. Fills the book's paths, counts, report and ledger. `characters_read`: the
// visible_characters of `text`, when they were counted already.
epub_book write_book(std::string_view text, const book_outline& outline,
                     const book_metadata& metadata, const std::filesystem::path& output,
                     const conversion_options& options,
                     std::optional<std::size_t> characters_read = std::nullopt);

}  // namespace folvanta::ebook
