#pragma once

#include <functional>
#include <optional>
#include <string>

#include "download/save_result.h"
#include "model/site_model.h"

namespace folvanta {

// How the EPUB beside a saved book is made.
struct epub_settings {
  bool wanted = false;  // a saved book gets one
  std::string chinese;  // the OpenCC configuration its text and metadata are converted by; "" none
  bool rar_and_7z = false;  // a RAR or 7z archive is read too, not only TXT and ZIP
};

// The cover for the EPUB beside a saved book: the image's bytes, or why there is none. Both are
// empty when the book page shows no cover.
struct epub_cover {
  std::string image{};
  std::string problem{};  // one line for the reader
};

// What follows a save when EPUBs are wanted: the EPUB beside the saved file, with the same name
// and ".epub", when the file is a TXT or a ZIP archive holding one TXT (a 7z or RAR is refused
// with its reason: a server's file reaches those decoders only when the reader asks, through
// `folvanta epub`); nothing for a failed save or any other file. The title, the description and the
// author (when the title carries "作者：…") come from `book`, the book's page; with no page the
// title is the file's name. `cover` is asked for only when the EPUB is tried; an EPUB whose cover
// did not come is made without one, and says why. An EPUB already there is not replaced.
std::optional<book_epub> epub_after_save(const save_result& result, const epub_settings& settings,
                                         const book_detail* book,
                                         const std::function<epub_cover()>& cover);

// The cover that `book`'s page shows, fetched from `site`: a JPEG, PNG or GIF (judged by its bytes)
// of at most 5 MiB, or why not.
epub_cover fetch_cover(site_model& site, const book_detail& book);

// What the EPUB of an updated book is made with: what its save made it with.
struct epub_remake {
  std::string title;  // as the library recorded them, for when the book's page did not come
  std::string author;
  const book_detail* book = nullptr;  // the book's page: title, author and description from it
  std::string chinese;                // as epub_settings::chinese
  bool rar_and_7z = false;            // as epub_settings::rar_and_7z
  std::string cover{};                // the cover image's bytes; empty for none
};

// The EPUB of an updated book made again at `epub`, replacing the one there only once the new one
// is whole: it is written beside it under a name of its own first.
book_epub remake_epub(const std::filesystem::path& book_file, const std::filesystem::path& epub,
                      const epub_remake& how);

}  // namespace folvanta
