#include "ebook/ebook.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <system_error>
#include <utility>

#include "ebook/archive_text.h"
#include "ebook/book_identity.h"
#include "ebook/epub_writer.h"
#include "ebook/outline.h"
#include "ebook/text_decoding.h"
#include "ebook/unicode_text.h"

namespace folvanta::ebook {
namespace {

std::string read_whole_file(const std::filesystem::path& file) {
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) {
    throw epub_error("无法读取 " + file.string() + ": 这是一个文件夹");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw epub_error("无法读取 " + file.string() + ": " + std::strerror(errno));
  const auto size = std::filesystem::file_size(file, error);
  std::string bytes(error ? 0 : size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  // A file that grew since it was measured, or one with no size (a pipe): read on to its end.
  char rest[65536];
  while (in.read(rest, sizeof rest) || in.gcount() > 0) {
    bytes.append(rest, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) throw epub_error("无法读取 " + file.string() + ": " + std::strerror(errno));
  return bytes;
}

std::string metadata_line(std::string_view text) {
  return std::string(trim_blanks(clean_line(text)));
}

std::string metadata_text(std::string_view text) {
  // A description keeps its paragraphs; the decoder cleans it as it cleans a book.
  return std::string(trim_blanks(decode_text(std::string(text)).text));
}

epub_book convert(std::string bytes, const book_details& details,
                  const std::filesystem::path& output) {
  const decoded_text decoded = decode_text(std::move(bytes));
  book_outline outline = find_chapters(decoded.text);
  if (outline.sections.empty()) throw epub_error("文件中没有文字, 无法生成 EPUB");

  book_metadata metadata;
  metadata.title = metadata_line(details.title);
  if (metadata.title.empty()) throw epub_error("书名不能为空");
  metadata.author = metadata_line(details.author);
  metadata.description = metadata_text(details.description);
  metadata.language = chinese_language_tag(decoded.text);
  metadata.identifier = text_identifier(decoded.text);
  metadata.modified = modified_timestamp(details.modified.value_or(std::time(nullptr)));

  write_epub(output, metadata, outline.sections);

  epub_book book;
  book.path = output;
  book.chapter_count = outline.chapter_count;
  book.volume_count = static_cast<std::size_t>(std::count_if(
      outline.sections.begin(), outline.sections.end(),
      [](const section& page) { return page.kind == section_kind::volume && !page.continued; }));
  book.encoding = decoded.encoding;
  book.heading_rule = outline.rule;
  book.numbering_problems = numbering_problems(outline.sections);
  return book;
}

}  // namespace

epub_book convert_text_to_epub(std::string bytes, const book_details& details,
                               const std::filesystem::path& output) {
  try {
    return convert(std::move(bytes), details, output);
  } catch (const epub_error&) {
    throw;
  } catch (const std::runtime_error& error) {
    throw epub_error(error.what());  // the decoder's and the ZIP writer's one-line reasons
  }
}

std::vector<std::string> chapter_titles(const std::filesystem::path& book_file) {
  return chapter_titles(book_file, book_file_kind_of(book_file));
}

std::vector<std::string> chapter_titles(const std::filesystem::path& book_file,
                                        book_file_kind kind) {
  std::string bytes = kind == book_file_kind::archive ? read_text_in_archive(book_file)
                                                      : read_whole_file(book_file);
  try {
    const decoded_text decoded = decode_text(std::move(bytes));
    const book_outline outline = find_chapters(decoded.text);
    std::vector<std::string> titles;
    for (const section& page : outline.sections) {
      if (page.kind == section_kind::chapter && !page.continued) titles.push_back(page.title);
    }
    return titles;
  } catch (const epub_error&) {
    throw;
  } catch (const std::runtime_error& error) {
    throw epub_error(error.what());
  }
}

std::filesystem::path epub_path_beside(const std::filesystem::path& text_file) {
  std::filesystem::path epub = text_file;
  epub.replace_extension(".epub");
  return epub;
}

epub_book convert_file_to_epub(const std::filesystem::path& text_file, book_details details,
                               std::filesystem::path output) {
  if (output.empty()) output = epub_path_beside(text_file);
  std::error_code error;
  if (std::filesystem::is_directory(output, error)) {
    output /= epub_path_beside(text_file).filename();
  }
  if (std::filesystem::equivalent(text_file, output, error)) {
    throw epub_error("输出文件不能是输入文件: " + output.string());
  }
  if (details.title.empty()) details.title = text_file.stem().string();
  std::string bytes = book_file_kind_of(text_file) == book_file_kind::archive
                          ? read_text_in_archive(text_file)
                          : read_whole_file(text_file);
  return convert_text_to_epub(std::move(bytes), details, output);
}

}  // namespace folvanta::ebook
