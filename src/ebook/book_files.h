#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "ebook/text_decoding.h"
#include "platform/output_file.h"

namespace folvanta::ebook {

// A book file open for reading, closed when this goes.
class book_source {
 public:
  // Opens `file`. Without `follow_links` a link at its name is refused; with `expected` the file
  // must be that one (the file a save wrote, not one swapped in since). A regular file larger
  // than `limit` is refused before it is read. Throws epub_error in one line.
  book_source(const std::filesystem::path& file, bool follow_links,
              const std::optional<platform::file_identity>& expected, std::size_t limit);
  ~book_source();
  book_source(const book_source&) = delete;
  book_source& operator=(const book_source&) = delete;

  int descriptor() const { return descriptor_; }
  // The whole file, at most `limit` bytes of it (a pipe has no size to refuse first).
  std::string read_all();
  // The whole file as text (decode_text). A text that its first mebibyte shows to be in a legacy
  // encoding is converted as it is read: its bytes are never whole in memory beside its text.
  decoded_text read_text();

 private:
  std::size_t read_into(char* data, std::size_t size);  // less than `size` only at the end
  void read_rest(std::string& bytes);                   // on from bytes.size() to the end
  decoded_text read_converted(std::string& head, const std::string& encoding);

  std::filesystem::path file_;
  int descriptor_ = -1;
  std::size_t limit_;
  std::size_t size_hint_ = 0;
};

// An EPUB being written under a temporary name of our own in its folder, made exclusively;
// removed when this goes unless it was published.
class pending_epub {
 public:
  explicit pending_epub(std::filesystem::path destination);
  ~pending_epub();
  pending_epub(const pending_epub&) = delete;
  pending_epub& operator=(const pending_epub&) = delete;

  platform::output_file& file() { return file_; }
  const std::filesystem::path& destination() const { return destination_; }
  // Closes the file and gives it its name: without replacing what has that name, unless
  // `replace` (an explicit output on the command line) allows it.
  void publish(bool replace);
  // Takes a published file away again, when a later part of the same book failed.
  void withdraw();

 private:
  std::filesystem::path destination_;
  std::filesystem::path temporary_;
  platform::output_file file_;
  bool published_ = false;
};

}  // namespace folvanta::ebook
