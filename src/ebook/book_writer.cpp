/*
 * Writes a book as one or more EPUBs and lets them appear only when the visible characters are
 * accounted for. The outline's sections are split into parts, each written to its own temporary
 * file, and the characters written are added up against those read. Only on a match are the files
 * published, and if one can't be, those already published are withdrawn. The counts per page also
 * serve to measure the chapters, which relies on the parts keeping the outline's order.
 */
#include "ebook/book_writer.h"

#include <algorithm>
#include <memory>

#include "ebook/book_files.h"
#include "ebook/book_identity.h"
#include "ebook/book_parts.h"
#include "ebook/page_compressor.h"
#include "ebook/unicode_text.h"

namespace folvanta::ebook {
namespace {

// Meaningful only when `piece` is a view into `text` itself, since it subtracts their addresses.
std::size_t offset_in(std::string_view text, std::string_view piece) {
  return static_cast<std::size_t>(piece.data() - text.data());
}

// The first text that no section covers: "第 12 行起的文字没有写入: 「……」".
std::string first_loss(std::string_view text, const std::vector<section>& sections) {
  std::size_t covered = 0;
  const auto check_gap = [&](std::size_t until) -> std::string {
    if (until <= covered) return {};
    const std::string_view gap = text.substr(covered, until - covered);
    // Blank lines between sections are no loss.
    if (visible_characters(gap) == 0) return {};
    const std::string_view lost = trim_blanks(gap);
    const std::size_t at = offset_in(text, lost);
    const auto line =
        1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    std::string shown;
    text_cursor cursor(lost);
    for (int count = 0; count < 20 && !cursor.done(); ++count) cursor.next();
    shown = std::string(lost.substr(0, cursor.position()));
    return "第 " + std::to_string(line) + " 行起的文字没有写入: 「" + shown + "」";
  };
  for (const section& page : sections) {
    const std::size_t begin = page.heading_at.value_or(offset_in(text, page.body));
    if (std::string loss = check_gap(begin); !loss.empty()) return loss;
    // The maximum keeps a section that ends earlier from moving the covered end back.
    covered = std::max(covered, offset_in(text, page.body) + page.body.size());
  }
  if (std::string loss = check_gap(text.size()); !loss.empty()) return loss;
  // Reached when the sections leave no visible gap though the totals differ.
  return "写入的文字与读到的不符";
}

// `written`: the characters written on each page, its heading among them when it is a line of
// the text; a chapter's size is that of its body.
void measure_chapters(const std::vector<section>& sections, const std::vector<std::size_t>& written,
                      epub_book& book) {
  std::vector<chapter_size> chapters;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const section& page = sections[i];
    if (page.kind != section_kind::chapter && page.kind != section_kind::part) continue;
    // A page with 1010 characters written, 10 of them its own title taken from the text, counts as
    // 1000; a continued page is not reduced.
    const std::size_t body =
        written[i] - (page.title_from_text && !page.continued ? visible_characters(page.title) : 0);
    if (page.continued && !chapters.empty()) {
      chapters.back().characters += body;
      continue;
    }
    chapters.push_back({page.title, body});
  }
  if (chapters.empty()) return;
  const auto by_size = [](const chapter_size& a, const chapter_size& b) {
    return a.characters < b.characters;
  };
  book.longest = *std::max_element(chapters.begin(), chapters.end(), by_size);  // first longest
  book.shortest = *std::min_element(chapters.begin(), chapters.end(), by_size);
}

book_metadata part_metadata(const book_metadata& whole, const book_part& part, std::size_t index,
                            std::size_t count) {
  book_metadata metadata = whole;
  if (count == 1) return metadata;
  metadata.series = whole.title;
  metadata.series_index = index + 1;
  const std::string number = std::to_string(index + 1);
  metadata.title = whole.title;
  metadata.title += ' ';
  if (part.name.empty()) {
    metadata.title += '(';
    metadata.title += number;
    metadata.title += ')';
  } else {
    metadata.title += part.name;
  }
  // Hashing the whole book's identifier with the part's number gives each part its own identifier,
  // the same again whenever the whole book's is the same.
  metadata.identifier = text_identifier(whole.identifier + '#' + number);
  return metadata;
}

}  // namespace

epub_book write_book(std::string_view text, const book_outline& outline,
                     const book_metadata& metadata, const std::filesystem::path& output,
                     const conversion_options& options,
                     std::optional<std::size_t> characters_read) {
  const std::vector<book_part> parts =
      split_book(outline.sections, options.split, options.chapters_per_part);
  std::size_t pages = 0;
  for (const book_part& part : parts) pages += part.sections.size();

  // Held by pointer because a pending_epub can be neither copied nor moved. An exception below
  // destroys them, which removes the unpublished temporary files.
  std::vector<std::unique_ptr<pending_epub>> files;
  std::vector<std::size_t> page_characters;
  page_characters.reserve(outline.sections.size());
  std::size_t pages_before = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    files.push_back(
        std::make_unique<pending_epub>(part_path(output, i, parts.size(), parts[i].name)));
    writing_control control;
    control.stop_requested = options.stop_requested;
    if (options.progress) {
      control.page_written = [&](std::size_t done) {
        // With parts of 10 and 5 pages, a `done` of 3 in the second reports 13 of 15.
        // `pages_before` is captured by reference and raised only after `write_epub` returns.
        options.progress(pages_before + done, pages);
      };
    }
    const std::vector<std::size_t> written =
        write_epub(files.back()->file(), part_metadata(metadata, parts[i], i, parts.size()),
                   parts[i].sections, options.cover, control);
    page_characters.insert(page_characters.end(), written.begin(), written.end());
    pages_before += parts[i].sections.size();
  }

  epub_book book;
  // The outline's count of repeated headings is added to what the pages report, so that these
  // characters do not show up as lost.
  std::size_t written = outline.repeated_heading_characters;
  for (const std::size_t characters : page_characters) written += characters;
  book.ledger = {characters_read ? *characters_read : visible_characters(text), written};
  if (!book.ledger.balanced()) throw epub_error(first_loss(text, outline.sections));
  try {
    for (const auto& file : files) {
      file->publish(options.replace_existing);
      book.paths.push_back(file->destination());
    }
  } catch (...) {
    // Files not published yet ignore this call and lose their temporary file when `files` is
    // destroyed.
    for (const auto& file : files) file->withdraw();
    throw;
  }
  book.path = book.paths.front();
  book.chapter_count = outline.chapter_count;
  book.volume_count = static_cast<std::size_t>(std::count_if(
      outline.sections.begin(), outline.sections.end(),
      [](const section& page) { return page.kind == section_kind::volume && !page.continued; }));
  book.heading_rule = outline.rule;
  book.language = metadata.language;
  numbering_check numbering = check_numbering(outline.sections);
  book.numbering_problems = std::move(numbering.problems);
  book.gaps = std::move(numbering.gaps);
  book.repeats = std::move(numbering.repeats);
  measure_chapters(outline.sections, page_characters, book);
  return book;
}

}  // namespace folvanta::ebook
