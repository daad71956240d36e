#pragma once

#include <optional>

#include "download/save_result.h"
#include "model/site_model.h"

namespace folvanta {

// What follows a save when EPUBs are `wanted`: the EPUB beside the saved file, with the same name
// and ".epub", when the file is a TXT or a ZIP archive holding one TXT (a 7z or RAR is refused
// with its reason: a server's file reaches those decoders only when the reader asks, through
// `folvanta epub`); nothing for a failed save or any other file. The title, the description and the
// author (when the title carries "作者：…") come from `book`, the book's page; with no page the
// title is the file's name. An EPUB already there is not replaced.
std::optional<book_epub> epub_after_save(const save_result& result, bool wanted,
                                         const book_detail* book);

// The EPUB of an updated book made again at `epub`, replacing the one there only once the new one
// is whole: it is written beside it under a name of its own first. Title and author as the
// library recorded them.
book_epub remake_epub(const std::filesystem::path& book_file, const std::filesystem::path& epub,
                      const std::string& title, const std::string& author);

}  // namespace folvanta
