/*
 * Makes the EPUB that belongs to a saved book file, with the site's title, author, description and
 * cover where they are at hand. epub_after_save puts a first one beside the file and declines when
 * that name is taken; remake_epub builds a fresh one under a temporary name and renames it over
 * the old. Both turn an exception from the conversion into a failure text, and a missing cover
 * does not stop either.
 */
#include "download/book_epub.h"

#include <exception>
#include <string_view>
#include <system_error>

#include "download/download_folder.h"
#include "ebook/ebook.h"

namespace folvanta {
namespace {

// The page has title and author in one string, which is split here; the description's paragraphs
// are joined with line feeds.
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

std::optional<book_epub> epub_after_save(const save_result& result, const epub_settings& settings,
                                         const book_detail* book,
                                         const std::function<epub_cover()>& cover) {
  // Nothing at all means no EPUB was due, as opposed to a result with a failure text.
  if (!settings.wanted || !result.ok()) return std::nullopt;
  const std::filesystem::path& saved = result.saved().path;
  if (ebook::book_file_kind_of(saved) == ebook::book_file_kind::other) return std::nullopt;

  book_epub epub;
  const std::filesystem::path beside = ebook::epub_path_beside(saved);
  std::error_code error;
  // If it cannot be told whether the name is taken, it counts as taken.
  if (std::filesystem::exists(beside, error) || error) {
    epub.failure = "已有同名文件 " + shown_path(beside);
    return epub;
  }
  try {
    // A server's file: the one the save wrote, never through a link, and only TXT or ZIP, whose
    // readers are the ones the converter needs anyway, unless the reader allowed RAR and 7z too.
    ebook::conversion_options options;
    options.read_7z_and_rar = settings.rar_and_7z;
    options.expected_file = result.saved().identity;
    options.chinese = settings.chinese;
    // The cover is fetched only now, after the checks above, so none is downloaded for an EPUB
    // that will not be made.
    epub_cover image = cover ? cover() : epub_cover{};
    options.cover = std::move(image.image);
    const ebook::epub_book made = ebook::convert_file_to_epub(
        saved, book ? details_from(*book) : ebook::book_details{}, {}, options);
    epub.path = made.path;
    epub.chapter_count = made.chapter_count;
    epub.no_cover = std::move(image.problem);
  } catch (const std::exception& failure) {
    // An exception with an empty text still gets a message, so that the failure is not blank.
    epub.failure = *failure.what() != '\0' ? failure.what() : "转换失败";
  }
  return epub;
}

epub_cover fetch_cover(site_model& site, const book_detail& book) {
  // A book without a cover link is no problem to report; a link that gave no usable address is.
  if (book.cover_link.empty()) return {};
  if (book.cover_address.empty()) return {.problem = "封面链接不是 http 或 https 网址"};
  const std::string where = " (" + book.cover_address + ")";
  fetched<std::string> image = site.image(book.cover_address, ebook::cover_size_limit);
  if (!image) {
    const fetch_failure& failure = image.failure();
    return {.problem = (failure.kind == failure_kind::http_status
                            ? "请求出错,错误代码:" + std::to_string(failure.status)
                            : failure.reason) +
                       where};
  }
  // Judged by the bytes received, not by the address.
  if (!ebook::cover_media_type(*image)) return {.problem = "不是 JPEG、PNG 或 GIF 图片" + where};
  return {.image = std::move(*image)};
}

book_epub remake_epub(const std::filesystem::path& book_file, const std::filesystem::path& epub,
                      const epub_remake& how) {
  book_epub made;
  std::filesystem::path fresh = epub;
  // "a.epub" is built as "a.epub.new.epub" in the same folder, so the old EPUB stays whole until
  // the new one is complete.
  fresh += ".new.epub";
  std::error_code error;
  // Clears what an interrupted run may have left under that name.
  std::filesystem::remove(fresh, error);
  try {
    ebook::book_details details;
    if (how.book) {
      details = details_from(*how.book);
    } else {
      details.title = how.title;
      details.author = how.author;
    }
    ebook::conversion_options options;
    options.read_7z_and_rar = how.rar_and_7z;
    options.chinese = how.chinese;
    options.cover = how.cover;
    const ebook::epub_book book = ebook::convert_file_to_epub(book_file, details, fresh, options);
    std::filesystem::rename(book.path, epub, error);
    // Thrown so that a failed rename takes the same path as a failed conversion, where the
    // temporary file is removed.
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
