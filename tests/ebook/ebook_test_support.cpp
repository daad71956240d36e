/*
 * Helpers for the ebook tests: temporary folders, whole-file reading and writing, text in a chosen
 * encoding, a generated novel, and two ways of looking at a finished book. read_zip copies the
 * archive's entries into memory in archive order, while run_epubcheck hands the same file to an
 * external program and collects its exit status and output. Most failures to set up a test throw
 * std::runtime_error, so a test stops there instead of checking wrong data.
 */
#include "ebook_test_support.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <unicode/ucnv.h>
#include <zip.h>

namespace folvanta::ebook::testing {

scratch_folder::scratch_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "folvanta-ebook-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so pattern must be a mutable string and holds the
  // real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

scratch_folder::~scratch_folder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One check after the write also covers a failed open, since the stream stays in its failed
  // state.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, not as an error.
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string encode(std::string_view utf8, const char* encoding) {
  // Twice the input is enough even for ASCII turned into UTF-16, where each byte becomes two; the
  // 16 spare bytes leave room for a byte order mark and terminator.
  std::string out(utf8.size() * 2 + 16, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      ucnv_convert(encoding, "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                   static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("cannot encode as ") + encoding);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string sample_novel(int chapters, int paragraphs) {
  static constexpr std::array<std::string_view, 4> sentences{
      "山风从谷口吹进来，带着初春的凉意，林间的积雪还没有化尽。",
      "“你真的要走？”老人放下手里的茶碗，看着他问道。",
      "少年点了点头，把包袱背在肩上，转身走向那条通往山外的小路。",
      "远处的钟声一下一下地传来，像是在为谁送行，又像是在催促着什么。"};
  std::string text = "书名：山外青山\n作者：无名氏\n\n";
  for (int chapter = 1; chapter <= chapters; ++chapter) {
    text += "第" + std::to_string(chapter) + "章 出山之路\n\n";
    for (int paragraph = 0; paragraph < paragraphs; ++paragraph) {
      text += "\u3000\u3000";
      // The chapter number shifts the first sentence, so neighbouring chapters differ: paragraph 0
      // starts with sentence 1 in chapter 1 and with sentence 2 in chapter 2.
      text += sentences[static_cast<std::size_t>(paragraph + chapter) % sentences.size()];
      text += sentences[static_cast<std::size_t>(paragraph) % sentences.size()];
      text += "\n";
    }
    text += "\n";
  }
  return text;
}

std::vector<zip_entry> read_zip(const std::filesystem::path& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) throw std::runtime_error("cannot open " + path.string());
  const std::string bytes = read_file(path);
  std::vector<zip_entry> entries;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    zip_stat_index(archive, index, 0, &stat);
    zip_entry entry;
    entry.name = stat.name;
    entry.stored = stat.comp_method == ZIP_CM_STORE;
    // This is the number of extra fields in the local header, not their length in bytes; zero
    // means there are none.
    entry.local_extra_size =
        static_cast<std::size_t>(zip_file_extra_fields_count(archive, index, ZIP_FL_LOCAL));
    entry.data.resize(stat.size);
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    zip_fread(file, entry.data.data(), stat.size);
    zip_fclose(file);
    entries.push_back(std::move(entry));
  }
  zip_close(archive);
  return entries;
}

epubcheck_result run_epubcheck(const std::filesystem::path& book) {
  const std::string command = std::string(FOLVANTA_EPUBCHECK) + " '" + book.string() + "' 2>&1";
  epubcheck_result result;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  while (const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
    result.output.append(buffer.data(), read);
  }
  // release() takes the pipe from the unique_ptr, so it is closed once and its exit status can be
  // read; the deleter serves only an early exit by exception.
  const int status = pclose(pipe.release());
  // A program ended by a signal has no exit status and reports -1, like one that could not be
  // started.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace folvanta::ebook::testing
