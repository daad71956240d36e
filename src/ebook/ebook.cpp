/*
 * Turns a TXT book, given as bytes, as a file or inside an archive, into an EPUB, and lists the
 * chapter titles of such a book. Both conversion entry points end in convert_guarded, which
 * obtains the decoded text, runs convert on it and turns failures into epub_error. convert changes
 * the script first when asked, then finds the chapters while a second thread gathers facts about
 * the whole text, and passes both to write_book. The title listing shares the decoding and chapter
 * search but writes nothing.
 */
#include "ebook/ebook.h"

#include <ctime>
#include <future>
#include <system_error>
#include <utility>

#include "ebook/archive_text.h"
#include "ebook/book_files.h"
#include "ebook/book_identity.h"
#include "ebook/book_writer.h"
#include "ebook/chinese_script.h"
#include "ebook/outline.h"
#include "ebook/page_compressor.h"
#include "ebook/text_decoding.h"
#include "ebook/unicode_text.h"

namespace folvanta::ebook {
namespace {

std::string metadata_line(std::string_view text) {
  return std::string(trim_blanks(clean_line(text)));
}

std::string metadata_text(std::string_view text) {
  // A description keeps its paragraphs; the decoder cleans it as it cleans a book.
  return std::string(trim_blanks(decode_text(std::string(text)).text));
}

void check_stop(const conversion_options& options) {
  if (options.stop_requested && options.stop_requested()) throw conversion_stopped();
}

// What is read from the whole text besides its chapters.
struct text_facts {
  std::string identifier;
  std::string language;        // by its characters
  std::size_t characters = 0;  // visible_characters
};

// convert runs this on another thread while find_chapters reads the same text, so it must only
// read.
text_facts facts_of(std::string_view text) {
  return {text_identifier(text), chinese_language_tag(text), visible_characters(text)};
}

book_metadata metadata_of(const text_facts& facts, const book_details& details,
                          const conversion_options& options) {
  book_metadata metadata;
  metadata.title = metadata_line(details.title);
  // Tested after cleaning, so a title made of blanks alone is refused as well as an empty one.
  if (metadata.title.empty()) throw epub_error("书名不能为空");
  metadata.author = metadata_line(details.author);
  metadata.description = metadata_text(details.description);
  if (!options.chinese.empty()) {
    // The details go through the same conversion as the text, so the title page and the chapters
    // agree in script. The language then follows the configuration instead of the characters found
    // in the text.
    for (std::string* field : {&metadata.title, &metadata.author, &metadata.description}) {
      *field = convert_chinese(*field, options.chinese);
    }
    metadata.language = language_after(options.chinese);
  } else {
    metadata.language = facts.language;
  }
  metadata.identifier = facts.identifier;
  metadata.modified = modified_timestamp(details.modified.value_or(std::time(nullptr)));
  if (!options.cover.empty()) {
    // A cover of exactly the limit, 5 * 1024 * 1024 = 5242880 bytes, still passes; one byte more
    // is refused.
    if (options.cover.size() > cover_size_limit) {
      throw epub_error("封面图片过大 (超过 " + std::to_string(cover_size_limit) + " 字节)");
    }
    const auto type = cover_media_type(options.cover);
    if (!type) throw epub_error("封面不是 JPEG、PNG 或 GIF 图片");
    metadata.cover_type = *type;
  }
  return metadata;
}

void check_options(const conversion_options& options) {
  if (!options.chinese.empty() && !is_chinese_conversion(options.chinese)) {
    throw epub_error("未知的简繁转换: " + options.chinese);
  }
  // The count matters in this mode alone, so its default of 0 is accepted with the other modes.
  if (options.split == split_mode::chapters && options.chapters_per_part == 0) {
    throw epub_error("每个文件的章数必须大于 0");
  }
}

epub_book convert(decoded_text decoded, const book_details& details,
                  const std::filesystem::path& output, const conversion_options& options) {
  check_stop(options);
  // Only the text is moved out of `decoded`; its encoding is still read at the end for the book.
  std::string text = std::move(decoded.text);
  if (!options.chinese.empty()) {
    text = convert_chinese(text, options.chinese, options.stop_requested);
  }
  // Each a pass over the whole text: done on the other core while the chapters are found.
  std::future<text_facts> counting =
      std::async(std::launch::async, [whole = std::string_view(text)] { return facts_of(whole); });
  // The counting task holds a view of `text`, so `text` must not be changed or moved until get()
  // returns. If find_chapters throws, the future is destroyed before `text`, being declared after
  // it, and its destructor waits for the task to end.
  const book_outline outline = find_chapters(text);
  const text_facts facts = counting.get();
  if (outline.sections.empty()) throw epub_error("文件中没有文字, 无法生成 EPUB");
  check_stop(options);
  // The facts were taken after any script conversion, so this count belongs to the very text being
  // written and can stand as the read side of the ledger.
  epub_book book = write_book(text, outline, metadata_of(facts, details, options), output, options,
                              facts.characters);
  book.encoding = decoded.encoding;
  return book;
}

// A conversion of the text `read` gives, its failures as epub_error.
template <class Read>
epub_book convert_guarded(Read read, const book_details& details,
                          const std::filesystem::path& output, const conversion_options& options) {
  // read() is called inside the try so that decoding failures are translated too. epub_error and
  // std::system_error both derive from std::runtime_error, so their handlers must come before its
  // handler, or the first would be rebuilt as a plain epub_error and the second would lose the
  // output path.
  try {
    return convert(read(), details, output, options);
  } catch (const conversion_stopped&) {
    throw epub_stopped();
  } catch (const epub_error&) {
    throw;
  } catch (const std::system_error& error) {
    throw epub_error("无法写入 " + output.string() + ": " + error.code().message());
  } catch (const std::runtime_error& error) {
    throw epub_error(error.what());  // the decoder's, OpenCC's and the section count's reasons
  }
}

}  // namespace

epub_book convert_text_to_epub(std::string bytes, const book_details& details,
                               const std::filesystem::path& output,
                               const conversion_options& options) {
  return convert_guarded(
      [&] {
        // Checked ahead of decoding, so wrong options are reported without a pass over the bytes.
        check_options(options);
        return decode_text(std::move(bytes));
      },
      details, output, options);
}

std::vector<std::string> chapter_titles(const std::filesystem::path& book_file) {
  return chapter_titles(book_file, book_file_kind_of(book_file));
}

std::vector<std::string> chapter_titles(const std::filesystem::path& book_file,
                                        book_file_kind kind) {
  // A server's file: read without following a link, and of archives only ZIP, as after a save.
  book_source source(book_file, false, std::nullopt, archive_text_limit);
  std::string bytes =
      kind == book_file_kind::archive
          ? read_text_in_archive(source.descriptor(), book_file, archive_formats::zip)
          : source.read_all();
  try {
    const decoded_text decoded = decode_text(std::move(bytes));
    // No script conversion happens here: the titles are in the script of the file, even where an
    // EPUB made with options.chinese shows them converted.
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
  // Only the last extension is replaced: book.v2.txt becomes book.v2.epub, and a name without an
  // extension gains .epub.
  epub.replace_extension(".epub");
  return epub;
}

epub_book convert_file_to_epub(const std::filesystem::path& text_file, book_details details,
                               std::filesystem::path output, const conversion_options& options) {
  if (output.empty()) output = epub_path_beside(text_file);
  std::error_code error;
  // With in/book.txt and an existing directory out, the book goes to out/book.epub. An output that
  // does not exist yet is no error here: the call gives false and the path is kept as a file name.
  if (std::filesystem::is_directory(output, error)) {
    output /= epub_path_beside(text_file).filename();
  }
  // Compares the files themselves and not the spelling of their paths, so a link to the input is
  // caught too. It has to follow the directory step, which settles the final name.
  if (std::filesystem::equivalent(text_file, output, error)) {
    throw epub_error("输出文件不能是输入文件: " + output.string());
  }
  if (details.title.empty()) details.title = text_file.stem().string();
  // An optional, so that reset() can destroy the source as soon as its text is in memory, before
  // the EPUB is made.
  std::optional<book_source> source;
  source.emplace(text_file, options.follow_links, options.expected_file, archive_text_limit);
  if (book_file_kind_of(text_file) == book_file_kind::archive) {
    std::string bytes = read_text_in_archive(
        source->descriptor(), text_file,
        options.read_7z_and_rar ? archive_formats::zip_7z_rar : archive_formats::zip);
    source.reset();
    return convert_text_to_epub(std::move(bytes), details, output, options);
  }
  return convert_guarded(
      [&] {
        decoded_text decoded = source->read_text();
        source.reset();
        // The archive branch gets this same check from convert_text_to_epub.
        check_options(options);
        return decoded;
      },
      details, output, options);
}

// Looks at the opening bytes alone and decodes nothing. Input that is empty or shorter than a
// signature matches none and gives nullopt.
std::optional<std::string> cover_media_type(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return "image/png";
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "image/gif";
  return std::nullopt;
}

}  // namespace folvanta::ebook
