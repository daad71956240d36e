#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace folvanta::ebook::testing {

// A new empty folder under the system's temporary folder, removed with its contents.
class scratch_folder {
 public:
  scratch_folder();
  ~scratch_folder();
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

// UTF-8 text in another encoding, by ICU's converter of that name.
std::string encode(std::string_view utf8, const char* encoding);

// A novel of `chapters` chapters of `paragraphs` indented paragraphs each, 第N章 headings.
std::string sample_novel(int chapters, int paragraphs);

// One entry of a ZIP file as its central directory and local header describe it.
struct zip_entry {
  std::string name;
  bool stored = false;
  std::size_t local_extra_size = 0;
  std::string data;
};
std::vector<zip_entry> read_zip(const std::filesystem::path& path);

// EPUBCheck's verdict on a book: its exit status and everything it printed.
struct epubcheck_result {
  int status = -1;
  std::string output;
};
epubcheck_result run_epubcheck(const std::filesystem::path& book);

}  // namespace folvanta::ebook::testing
