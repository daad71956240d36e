/*
 * Builds EPUBs from small made-up texts and inspects the results on disk: the ledger of text read
 * and written, the entries inside the book, and the files left in the folder. Most tests convert
 * through the public functions, while one calls the writer directly with a damaged outline to
 * provoke a loss. Each test works in its own scratch folder, so a listing of that folder shows
 * whether a refused or stopped conversion left anything behind. The last test hands finished books
 * to EPUBCheck.
 */
#include "ebook/book_writer.h"

#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ebook/archive_text.h"
#include "ebook_test_support.h"

namespace folvanta::ebook {
namespace {

using testing::read_zip;
using testing::run_epubcheck;
using testing::sample_novel;
using testing::scratch_folder;
using testing::write_file;

// Gives an empty string when the book has no such entry. A search for wanted text then fails as it
// should, but a check that something is absent would pass, so pair it with one that finds
// something in the same entry.
std::string entry_text(const std::filesystem::path& book, std::string_view name) {
  for (const auto& entry : read_zip(book)) {
    if (entry.name == name) return entry.data;
  }
  return {};
}

// Sorted, because a directory is listed in no fixed order.
std::vector<std::string> files_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A prologue, two volumes of three chapters and an afterword. Chapter numbers start again at 1 in
// the second volume, and the prologue and afterword belong to no volume. The sentence about hair
// and noodles holds characters whose traditional form depends on the word they stand in.
std::string two_volumes() {
  std::string text = "楔子\n\u3000\u3000那年冬天。\n";
  for (const char* volume : {"第一卷 风起", "第二卷 云涌"}) {
    text += std::string(volume) + "\n";
    for (int chapter = 1; chapter <= 3; ++chapter) {
      text += "第" + std::to_string(chapter) + "章 头发\n\u3000\u3000头发后来变成了面条。\n";
    }
  }
  return text + "后记\n\u3000\u3000写完了。\n";
}

// A 1 × 1 PNG, made here so that its checksums are right.
std::string tiny_png() {
  // A PNG chunk is length, type, data and CRC, with numbers highest byte first. The length counts
  // the data alone, so the 13 bytes of IHDR give 00 00 00 0D, while the CRC covers type and data.
  const auto chunk = [](std::string type, const std::string& data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(data.size() >> shift);
    const std::string body = type + data;
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    out += body;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(crc >> shift);
    return out;
  };
  // The explicit lengths here and below keep the zero bytes, at which a plain C string would end.
  const std::string header("\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 13);  // RGB, 8 bits
  // One row: filter byte 0, then a single red pixel.
  const std::string row("\0\xFF\0\0", 4);
  // 64 bytes are ample for four bytes of input. compress takes the room available in `size` and
  // puts the length used there, to which the buffer is then cut.
  std::string packed(64, '\0');
  uLongf size = packed.size();
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(row.data()), row.size());
  packed.resize(size);
  return "\x89PNG\r\n\x1A\n" + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

TEST(Ledger, BalancesOnEveryShapeOfBook) {
  scratch_folder folder;
  // Shapes in which text could be lost or counted twice: volumes, a heading that is repeated, a
  // list of contents before the chapters, and a long line with no heading anywhere.
  const std::vector<std::string> texts{
      sample_novel(5, 4), two_volumes(),
      "第一章 开始\n\n\u3000第一章 开始\n\u3000\u3000正文。\u3000\u3000又一段。\n",
      "目录\n第一章\n第二章\n第三章\n第一章 出\n一。\n第二章 入\n二。\n第三章 归\n三。\n",
      std::string(3000, 'x') + "\n没有标题的书。\n"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const epub_book book = convert_text_to_epub(texts[i], {"书", "", "", 0},
                                                folder.path() / (std::to_string(i) + ".epub"));
    EXPECT_TRUE(book.ledger.balanced())
        << i << ": " << book.ledger.read << " read, " << book.ledger.written << " written";
    // Without this, a ledger that counted nothing would pass as balanced.
    EXPECT_GT(book.ledger.read, 0u);
  }
}

// Calls write_book directly, since the loss has to be planted between finding the chapters and
// writing them.
TEST(Ledger, RefusesABookThatLostTextAndSaysWhere) {
  scratch_folder folder;
  const std::string text =
      "第一章 出山\n正文一。\n第二章 下山\n正文二。\n丢失的一段。\n第三章 入城\n正文三。\n";
  book_outline outline = find_chapters(text);
  ASSERT_EQ(outline.sections.size(), 3u);
  // The body is a view into `text`, so cutting it hides the paragraph from the writer while the
  // source still holds it. For the same reason `text` must outlive the outline.
  std::string_view& body = outline.sections[1].body;
  body = body.substr(0, body.find("丢失"));  // a planted loss: the section ends too soon
  book_metadata metadata;
  metadata.title = "书";
  metadata.language = "zh-Hans";
  metadata.identifier = "urn:uuid:00000000-0000-5000-8000-000000000000";
  metadata.modified = "2024-05-01T12:00:00Z";
  try {
    write_book(text, outline, metadata, folder.path() / "book.epub", {});
    FAIL() << "a book that lost text was written";
  } catch (const epub_error& error) {
    EXPECT_EQ(std::string(error.what()), "第 5 行起的文字没有写入: 「丢失的一段。」");
  }
  // The refusal comes with no file left, neither the book nor a temporary one.
  EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{});
}

// A chapter's size is the characters of its body, its pieces added up when it fills more than
// one page; its heading and blanks are not counted.
TEST(Ledger, MeasuresTheLongestAndShortestChapterByTheirText) {
  scratch_folder folder;
  std::string line = "\u3000\u3000";
  for (int i = 0; i < 100; ++i) line += "字";
  std::string long_body;
  for (int i = 0; i < 1000; ++i) long_body += line + "\n";  // 300 KB: more than one page
  const std::string text = "第一章 甲\n\u3000\u3000一二三。\n第二章 乙\n" + long_body +
                           "第三章 丙\n  一。 \n第四章 丁\n一二三四五。\n";
  const epub_book book = convert_text_to_epub(text, {"书", "", "", 0}, folder.path() / "book.epub");
  ASSERT_TRUE(book.ledger.balanced());
  EXPECT_EQ(book.longest.title, "第二章 乙");
  // 1000 lines of 100 characters; the two indent characters of each line are left out.
  EXPECT_EQ(book.longest.characters, 100'000u);
  EXPECT_EQ(book.shortest.title, "第三章 丙");
  // The third chapter keeps 2 characters once its blanks are dropped, against 4 in the first and 6
  // in the fourth.
  EXPECT_EQ(book.shortest.characters, 2u);
}

TEST(Conversion, StopsWhenAskedAndLeavesNothingBehind) {
  scratch_folder folder;
  std::atomic<int> asked{0};
  conversion_options options;
  // Says stop from the 21st question on. The 200 chapters give the conversion enough work to be
  // asked that often.
  options.stop_requested = [&asked] { return ++asked > 20; };
  EXPECT_THROW(convert_text_to_epub(sample_novel(200, 5), {"书", "", "", 0},
                                    folder.path() / "book.epub", options),
               epub_stopped);
  EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{});
}

TEST(Conversion, NeverReplacesAnEpubUnlessAsked) {
  scratch_folder folder;
  const auto path = folder.path() / "book.epub";
  write_file(path, "mine");
  EXPECT_THROW(convert_text_to_epub(sample_novel(2, 2), {"书", "", "", 0}, path), epub_error);
  // The refused conversion must leave the old bytes as they were, and the listing below shows that
  // it left no second file either.
  EXPECT_EQ(testing::read_file(path), "mine");
  EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{"book.epub"});
  conversion_options replace;
  replace.replace_existing = true;
  convert_text_to_epub(sample_novel(2, 2), {"书", "", "", 0}, path, replace);
  EXPECT_NE(testing::read_file(path), "mine");
}

TEST(Conversion, ReadsTheSavedFileOnlyAndNeverThroughALink) {
  scratch_folder folder;
  const auto text = folder.path() / "book.txt";
  write_file(text, sample_novel(2, 2));
  const auto link = folder.path() / "link.txt";
  std::filesystem::create_symlink(text, link);
  EXPECT_THROW(convert_file_to_epub(link, {}, folder.path() / "a.epub"), epub_error);
  conversion_options follow;
  follow.follow_links = true;
  EXPECT_NO_THROW(convert_file_to_epub(link, {}, folder.path() / "b.epub", follow));

  conversion_options saved;
  // Taken while the path still names the first file. After the rename the path is the same but the
  // identity is not, so the last conversion is refused although the new text is just as good.
  saved.expected_file = platform::identity_at(text);
  EXPECT_NO_THROW(convert_file_to_epub(text, {}, folder.path() / "c.epub", saved));
  write_file(folder.path() / "other.txt", sample_novel(2, 2));
  std::filesystem::rename(folder.path() / "other.txt", text);  // another file, the same name
  EXPECT_THROW(convert_file_to_epub(text, {}, folder.path() / "d.epub", saved), epub_error);
}

TEST(Conversion, RefusesATextOverTheCapBeforeReadingIt) {
  scratch_folder folder;
  const auto text = folder.path() / "huge.txt";
  write_file(text, "");
  // One byte over the cap, the smallest size that must be refused.
  std::filesystem::resize_file(text, archive_text_limit + 1);  // sparse: nothing to read
  try {
    convert_file_to_epub(text, {}, folder.path() / "huge.epub");
    FAIL();
  } catch (const epub_error& error) {
    // An empty book or a failed read would throw too, so the message has to say that the size was
    // the reason.
    EXPECT_NE(std::string(error.what()).find("过大"), std::string::npos) << error.what();
  }
}

TEST(Conversion, SplitsByVolumeAndByChapterCountIntoNamedSeries) {
  scratch_folder folder;
  conversion_options by_volume;
  by_volume.split = split_mode::volumes;
  const epub_book volumes = convert_text_to_epub(two_volumes(), {"山外", "", "", 0},
                                                 folder.path() / "山外.epub", by_volume);
  // Two books, not four: the prologue goes into the first volume and the afterword into the last,
  // as the navigation checks below confirm.
  ASSERT_EQ(volumes.paths.size(), 2u);
  EXPECT_EQ(volumes.paths[0].filename(), "山外 01 第一卷 风起.epub");
  EXPECT_EQ(volumes.paths[1].filename(), "山外 02 第二卷 云涌.epub");
  const std::string second = entry_text(volumes.paths[1], "OEBPS/content.opf");
  EXPECT_NE(second.find("<dc:title>山外 第二卷 云涌</dc:title>"), std::string::npos) << second;
  EXPECT_NE(second.find(">山外</meta>"), std::string::npos);
  EXPECT_NE(second.find("<meta refines=\"#series\" property=\"group-position\">2</meta>"),
            std::string::npos);
  const std::string first_nav = entry_text(volumes.paths[0], "OEBPS/nav.xhtml");
  EXPECT_NE(first_nav.find("楔子"), std::string::npos);
  // Means something because the prologue was just found in the same entry.
  EXPECT_EQ(first_nav.find("后记"), std::string::npos);
  EXPECT_NE(entry_text(volumes.paths[1], "OEBPS/nav.xhtml").find("后记"), std::string::npos);
  EXPECT_TRUE(volumes.ledger.balanced());

  conversion_options by_count;
  by_count.split = split_mode::chapters;
  by_count.chapters_per_part = 2;
  const epub_book parts = convert_text_to_epub(sample_novel(5, 2), {"书", "", "", 0},
                                               folder.path() / "书.epub", by_count);
  // 前言 and five chapters, two at a time.
  ASSERT_EQ(parts.paths.size(), 3u);
  // Parts by count have no volume name, so the file gets just its two-digit number and the title a
  // plain one in brackets.
  EXPECT_EQ(parts.paths[2].filename(), "书 03.epub");
  EXPECT_NE(entry_text(parts.paths[2], "OEBPS/content.opf").find("<dc:title>书 (3)</dc:title>"),
            std::string::npos);
}

// Taken character by character, 发 could become 發, but in the word for hair it must be 髮. The title
// passes through the same conversion as the text.
TEST(Conversion, ConvertsTheScriptByPhraseAndTagsTheLanguageItGives) {
  scratch_folder folder;
  conversion_options options;
  options.chinese = "s2t";
  const epub_book book =
      convert_text_to_epub("第一章 头发\n头发后来变成了面条。\n", {"头发", "", "", 0},
                           folder.path() / "b.epub", options);
  // The tag follows the converted text, not the simplified source.
  EXPECT_EQ(book.language, "zh-Hant");
  const std::string opf = entry_text(book.path, "OEBPS/content.opf");
  EXPECT_NE(opf.find("<dc:title>頭髮</dc:title>"), std::string::npos) << opf;
  EXPECT_NE(opf.find("<dc:language>zh-Hant</dc:language>"), std::string::npos);
  EXPECT_NE(entry_text(book.path, "OEBPS/text/c00001.xhtml").find("頭髮後來變成了麪條。"),
            std::string::npos);
  // An unknown conversion name is an error, not a request to leave the text alone.
  options.chinese = "x2y";
  EXPECT_THROW(
      convert_text_to_epub("正文。\n", {"书", "", "", 0}, folder.path() / "c.epub", options),
      epub_error);
}

// The type comes from the leading bytes, as no file name is passed. A picture of an unknown type
// gives no media type, and the conversion then refuses it rather than leave it out.
TEST(Conversion, EmbedsACoverJudgedByItsBytes) {
  scratch_folder folder;
  EXPECT_EQ(cover_media_type(tiny_png()), "image/png");
  EXPECT_EQ(cover_media_type("\xFF\xD8\xFF\xE0"), "image/jpeg");
  EXPECT_EQ(cover_media_type("GIF89a"), "image/gif");
  EXPECT_EQ(cover_media_type("<svg/>"), std::nullopt);
  conversion_options options;
  options.cover = tiny_png();
  const epub_book book = convert_text_to_epub(sample_novel(2, 2), {"书", "", "", 0},
                                              folder.path() / "b.epub", options);
  const std::string opf = entry_text(book.path, "OEBPS/content.opf");
  EXPECT_NE(opf.find("<meta name=\"cover\" content=\"cover-image\"/>"), std::string::npos);
  EXPECT_NE(opf.find("href=\"images/cover.png\" media-type=\"image/png\" "
                     "properties=\"cover-image\""),
            std::string::npos)
      << opf;
  // The picture goes in byte for byte.
  EXPECT_EQ(entry_text(book.path, "OEBPS/images/cover.png"), tiny_png());
  options.cover = "<svg/>";
  EXPECT_THROW(
      convert_text_to_epub("正文。\n", {"书", "", "", 0}, folder.path() / "c.epub", options),
      epub_error);
}

// Two body lines hold three paragraphs: the double wide space inside the first one separates two
// of them. The blanks that served as indents disappear from the page, since the style sheet
// indents and both together would indent twice.
TEST(Typography, OneParagraphPerParagraphIndentedOnceByTheStyleSheet) {
  scratch_folder folder;
  const epub_book book =
      convert_text_to_epub("第一章 开始\n\u3000\u3000一段。\u3000\u3000二段。\n  三段。\n",
                           {"书", "", "", 0}, folder.path() / "b.epub");
  const std::string page = entry_text(book.path, "OEBPS/text/c00001.xhtml");
  EXPECT_NE(page.find("<h2>第一章 开始</h2>\n<p>一段。</p>\n<p>二段。</p>\n<p>三段。</p>\n"),
            std::string::npos)
      << page;
  const std::string style = entry_text(book.path, "OEBPS/style.css");
  EXPECT_NE(style.find("text-indent: 2em"), std::string::npos);
  // No font size is set, so the reader's own choice stands.
  EXPECT_EQ(style.find("font-size"), std::string::npos);
}

TEST(Epub, CoverConvertedAndSplitBooksPassEpubCheck) {
  scratch_folder folder;
  std::vector<std::filesystem::path> books;
  conversion_options cover;
  cover.cover = tiny_png();
  books.push_back(
      convert_text_to_epub(two_volumes(), {"封面", "", "", 0}, folder.path() / "cover.epub", cover)
          .path);
  conversion_options converted;
  converted.chinese = "s2tw";
  books.push_back(convert_text_to_epub(two_volumes(), {"转换", "", "", 0},
                                       folder.path() / "converted.epub", converted)
                      .path);
  conversion_options split;
  split.split = split_mode::volumes;
  split.cover = tiny_png();
  // A split conversion gives several books, so every path is collected, not just the first.
  for (const auto& part :
       convert_text_to_epub(two_volumes(), {"分卷", "", "", 0}, folder.path() / "split.epub", split)
           .paths) {
    books.push_back(part);
  }
  // The checks start once all the books are written, and run side by side, each on a file of its
  // own.
  std::vector<std::future<testing::epubcheck_result>> checks;
  for (const auto& book : books)
    checks.push_back(std::async(std::launch::async, run_epubcheck, book));
  for (std::size_t i = 0; i < books.size(); ++i) {
    // Waits for that check; the results stand in the order of the books, so `i` fits both lists.
    const testing::epubcheck_result result = checks[i].get();
    EXPECT_EQ(result.status, 0) << books[i] << ":\n" << result.output;
    EXPECT_NE(result.output.find("No errors or warnings detected"), std::string::npos)
        << books[i] << ":\n"
        << result.output;
  }
}

}  // namespace
}  // namespace folvanta::ebook
