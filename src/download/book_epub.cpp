#include "download/book_epub.h"

#include <exception>
#include <string_view>
#include <system_error>

#include "download/download_folder.h"
#include "ebook/ebook.h"

namespace folvanta {
namespace {

ebook::book_details details_from(const book_detail& book) {
  ebook::book_details details;
  title_and_author heading = split_author(book.title);
  details.title = std::move(heading.title);
  details.author = std::move(heading.author);
  for (const std::string& paragraph : book.description) {
    if (!details.description.empty()) details.description += '\n';
    details.description += paragraph;
  }
  return details;
}

}  // namespace

std::optional<book_epub> epub_after_save(const save_result& result, bool wanted,
                                         const book_detail* book) {
  if (!wanted || !result.ok()) return std::nullopt;
  const std::filesystem::path& saved = result.saved().path;
  if (ebook::book_file_kind_of(saved) == ebook::book_file_kind::other) return std::nullopt;

  book_epub epub;
  const std::filesystem::path beside = ebook::epub_path_beside(saved);
  std::error_code error;
  if (std::filesystem::exists(beside, error) || error) {
    epub.failure = "已有同名文件 " + shown_path(beside);
    return epub;
  }
  try {
    // A server's file: the one the save wrote, never through a link, and only TXT or ZIP, whose
    // readers are the ones the converter needs anyway.
    ebook::conversion_options options;
    options.read_7z_and_rar = false;
    options.expected_file = result.saved().identity;
    const ebook::epub_book made = ebook::convert_file_to_epub(
        saved, book ? details_from(*book) : ebook::book_details{}, {}, options);
    epub.path = made.path;
    epub.chapter_count = made.chapter_count;
  } catch (const std::exception& failure) {
    epub.failure = *failure.what() != '\0' ? failure.what() : "转换失败";
  }
  return epub;
}

book_epub remake_epub(const std::filesystem::path& book_file, const std::filesystem::path& epub,
                      const std::string& title, const std::string& author) {
  book_epub made;
  std::filesystem::path fresh = epub;
  fresh += ".new.epub";
  std::error_code error;
  std::filesystem::remove(fresh, error);
  try {
    ebook::book_details details;
    details.title = title;
    details.author = author;
    ebook::conversion_options options;
    options.read_7z_and_rar = false;
    const ebook::epub_book book = ebook::convert_file_to_epub(book_file, details, fresh, options);
    std::filesystem::rename(book.path, epub, error);
    if (error) throw ebook::epub_error("无法替换 " + shown_path(epub) + ": " + error.message());
    made.path = epub;
    made.chapter_count = book.chapter_count;
  } catch (const std::exception& failure) {
    std::filesystem::remove(fresh, error);
    made.failure = *failure.what() != '\0' ? failure.what() : "转换失败";
  }
  return made;
}

}  // namespace folvanta
