#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace folvanta {

// What a successful save knows, as the save pipeline hands it to the library. A book is known by
// its site's origin and its link; when the save started from a download page, by that page's link.
struct saved_book {
  std::string origin;       // "https://host[:port]"
  std::string book_link;    // the book's detail page, absolute; empty when unknown
  std::string downloads;    // the download page's link, absolute
  std::string entry_label;  // the download entry's label, its pieces joined by blanks
  std::string file_link;    // the file's link, absolute
  std::string title;
  std::string author;     // empty when unknown
  std::string size_text;  // the book page's size text ("4.21 MB"); empty when unknown
  std::string path;       // where the file was saved, UTF-8
  std::string etag;       // the file's validators as the server sent them; empty when none
  std::string last_modified;
  std::string epub;  // the EPUB made beside it, UTF-8; empty when none
};

// One book of the library.
struct book_record {
  std::int64_t id = 0;  // stable: a book saved again keeps it
  std::string origin;
  std::string link;  // what identifies it on its site: the book link, else the download page's
  std::string book_link;
  std::string downloads;
  std::string entry_label;
  std::string file_link;
  std::string title;
  std::string author;
  std::string size_text;
  std::string path;
  std::int64_t bytes = 0;
  std::string sha256;  // lower-case hex
  std::string etag;
  std::string last_modified;
  std::string epub;
  std::int64_t chapter_count = 0;
  std::string last_chapter;           // empty when the file has no chapter headings
  std::vector<std::string> chapters;  // every title, in order; filled by find only
  std::string saved_at;               // ISO 8601, UTC: "2026-12-18T06:30:00Z"
  std::string checked_at;             // empty when never checked
};

}  // namespace folvanta
