/*
 * Converts whole texts to EPUB files in a scratch folder and examines the results from outside.
 * One test gives every sample book to EPUBCheck; the others open the archive and compare entry
 * order, compression, page sizes, metadata, navigation and page markup with exact strings. The
 * last two check that a refused conversion throws epub_error and leaves no file at the output
 * path. The sample texts are built by small functions, and some expected numbers, such as the
 * chapter count and the page name c00004, follow from the order of sections in them.
 */
#include <future>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ebook/ebook.h"
#include "ebook_test_support.h"

namespace folvanta::ebook {
namespace {

using testing::read_zip;
using testing::run_epubcheck;
using testing::sample_novel;
using testing::scratch_folder;

// The books the converter is asked for: every shape of book it makes.
struct book_case {
  std::string name;
  std::string bytes;
  book_details details;
};

// Covers text before the first heading, a prologue, two volumes with an introduction each, and
// extras after the last volume. Chapter numbers start again at 1 in the second volume. Titles and
// paragraphs carry markup characters and quotes, so missing escaping would give invalid XHTML.
std::string volumes_and_extras() {
  std::string text =
      "本书简介：一个少年走出大山的故事。\n\n楔子\n\u3000\u3000那一年，山里下了很大的雪。\n\n";
  for (int volume = 1; volume <= 2; ++volume) {
    text += "第" + std::string(volume == 1 ? "一" : "二") + "卷 风起\n";
    text += "\u3000\u3000这一卷讲的是出山之前的事。\n";
    for (int chapter = 1; chapter <= 3; ++chapter) {
      text += "第" + std::to_string(chapter) + "章 <第" + std::to_string(chapter) + "> & \"夜\"\n";
      text += "\u3000\u3000a < b && c > d，\"引号\"和'单引号'都要转义。\n\u3000\u3000又一段。\n";
    }
  }
  text += "番外 山中岁月\n\u3000\u3000番外的故事。\n完本感言\n\u3000\u3000谢谢大家。\n";
  return text;
}

// One chapter of about 600 KB, one paragraph of it 300 KB long with no line break.
std::string oversized_chapter() {
  std::string text = "第1章 长夜\n";
  for (int i = 0; i < 3000; ++i)
    text += "\u3000\u3000夜很长，长得像是没有尽头。风一阵紧似一阵，吹得窗纸哗哗作响。\n";
  // 6000 sentences of 24 bytes follow each other without a line end, so a page limit can only be
  // kept by cutting inside the paragraph.
  for (int i = 0; i < 6000; ++i) text += "他走了很久很久。";
  text += "\n第2章 天明\n\u3000\u3000天亮了。\n";
  return text;
}

// No line here is a heading, so the converter has to divide the book by itself.
std::string no_headings() {
  std::string text;
  for (int i = 0; i < 800; ++i)
    text += "\u3000\u3000这是一本没有章节标题的小书，只有一段接一段的文字。\n";
  return text;
}

std::string traditional_big5() {
  std::string text;
  for (int chapter = 1; chapter <= 3; ++chapter) {
    text += "第" + std::to_string(chapter) + "章 這個時候\n";
    for (int i = 0; i < 20; ++i)
      text += "\u3000\u3000他們說這個國家還會過來，現在時間還長，沒有什麼好擔心的。\n";
  }
  // The bytes are no longer UTF-8, so this book also takes the converter through its encoding
  // detection.
  return testing::encode(text, "Big5");
}

std::vector<book_case> books() {
  // The details vary too: markup characters in a title, a description of two lines, and empty
  // authors and descriptions.
  return {
      {"volumes",
       volumes_and_extras(),
       {"山外 & <青山>", "无名氏", "一个少年的故事。\n第二段简介。", 0}},
      {"oversized", oversized_chapter(), {"长夜", "", "", 0}},
      {"headless", no_headings(), {"无题", "", "", 0}},
      {"big5", traditional_big5(), {"這個時候", "某人", "", 0}},
  };
}

TEST(Epub, EveryBookWeMakePassesEpubCheckWithoutErrorsOrWarnings) {
  // CMake's find_program leaves a value with NOTFOUND in it when the program is missing; stopping
  // here gives one clear message instead of a failure for each book.
  ASSERT_EQ(std::string(FOLVANTA_EPUBCHECK).find("NOTFOUND"), std::string::npos)
      << "epubcheck is not installed (scripts/install-deps test installs it)";
  scratch_folder folder;
  // Declared after folder and so destroyed before it: a future from std::async waits for its task,
  // which keeps the books on disk until every check has ended, even if the test leaves early.
  std::vector<std::pair<std::string, std::future<testing::epubcheck_result>>> checks;
  for (book_case& book : books()) {
    const auto path = folder.path() / (book.name + ".epub");
    convert_text_to_epub(std::move(book.bytes), book.details, path);
    // Conversion runs in turn on this thread; only the slow external checks run side by side.
    checks.emplace_back(book.name, std::async(std::launch::async, run_epubcheck, path));
  }
  for (auto& [name, check] : checks) {
    const testing::epubcheck_result result = check.get();
    EXPECT_EQ(result.status, 0) << name << ":\n" << result.output;
    // The exit status alone is not enough, since EPUBCheck also exits with 0 when it has only
    // warnings.
    EXPECT_NE(result.output.find("No errors or warnings detected"), std::string::npos)
        << name << ":\n"
        << result.output;
  }
}

TEST(Epub, MimetypeComesFirstStoredWithoutExtraFieldAndEveryPageIsSmall) {
  scratch_folder folder;
  const auto path = folder.path() / "book.epub";
  convert_text_to_epub(oversized_chapter(), {"长夜", "", "", 0}, path);
  const std::vector<testing::zip_entry> entries = read_zip(path);
  // An assertion, not an expectation, because the lines below read entries[0].
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].name, "mimetype");
  EXPECT_TRUE(entries[0].stored);
  EXPECT_EQ(entries[0].local_extra_size, 0u);
  EXPECT_EQ(entries[0].data, "application/epub+zip");
  // The raw bytes too: "mimetype" right after the 30-byte local header.
  EXPECT_EQ(testing::read_file(path).substr(30, 28), "mimetypeapplication/epub+zip");
  int pages = 0;
  for (const auto& entry : entries) {
    if (!entry.name.starts_with("OEBPS/text/")) continue;
    ++pages;
    EXPECT_LE(entry.data.size(), 260u * 1024) << entry.name;
    EXPECT_FALSE(entry.stored) << entry.name;
  }
  EXPECT_GE(pages, 4);  // 600 KB of chapter one in three pages or more, and chapter two
}

// Gives an empty string for a missing entry, so the searches in it fail as ordinary expectations.
std::string entry_text(const std::vector<testing::zip_entry>& entries, std::string_view name) {
  for (const auto& entry : entries) {
    if (entry.name == name) return entry.data;
  }
  return {};
}

TEST(Epub, MetadataNamesTheBookItsLanguageAndItsText) {
  scratch_folder folder;
  const auto path = folder.path() / "book.epub";
  const epub_book book = convert_text_to_epub(
      volumes_and_extras(), {"山外 & <青山>", "无名氏", "简介", 1714564800}, path);
  const auto entries = read_zip(path);
  const std::string opf = entry_text(entries, "OEBPS/content.opf");
  EXPECT_NE(opf.find("<dc:title>山外 &amp; &lt;青山&gt;</dc:title>"), std::string::npos);
  EXPECT_NE(opf.find("<dc:creator>无名氏</dc:creator>"), std::string::npos);
  EXPECT_NE(opf.find("<dc:description>简介</dc:description>"), std::string::npos);
  EXPECT_NE(opf.find("<dc:language>zh-Hans</dc:language>"), std::string::npos);
  EXPECT_NE(opf.find("<meta property=\"dcterms:modified\">2024-05-01T12:00:00Z</meta>"),
            std::string::npos);
  // The 5 marks a name-based UUID and [89ab] its variant bits; the other digits are left open.
  EXPECT_TRUE(std::regex_search(
      opf, std::regex("<dc:identifier id=\"book-id\">urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-"
                      "[89ab][0-9a-f]{3}-[0-9a-f]{12}</dc:identifier>")));
  EXPECT_EQ(book.chapter_count, 10u);  // 前言, 楔子, 2 × 3 chapters, 番外, 完本感言
  EXPECT_EQ(book.volume_count, 2u);

  const std::string nav = entry_text(entries, "OEBPS/nav.xhtml");
  // The chapter list must be nested inside the volume's item. Page 4 is the first chapter, after
  // the preface, the prologue and the volume's own page.
  EXPECT_NE(nav.find(">第一卷 风起</a>\n<ol>\n<li><a href=\"text/c00004.xhtml\">第1章 &lt;第1&gt; "
                     "&amp; &quot;夜&quot;</a></li>"),
            std::string::npos)
      << nav;
  const std::string page = entry_text(entries, "OEBPS/text/c00004.xhtml");
  // The two ideographic spaces that indent the paragraph in the source are gone, and the
  // apostrophe stays as it is while double quotes are escaped.
  EXPECT_NE(page.find("<p>a &lt; b &amp;&amp; c &gt; d，&quot;引号&quot;和'单引号'都要转义。</p>"),
            std::string::npos)
      << page;
}

TEST(Epub, AnUnwritableOutputIsAnErrorThatLeavesNothingBehind) {
  scratch_folder folder;
  // The parent folder does not exist, and the converter is expected to fail rather than create it.
  const auto path = folder.path() / "missing-folder" / "book.epub";
  EXPECT_THROW(convert_text_to_epub(sample_novel(2, 2), {"书", "", "", 0}, path), epub_error);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Epub, ATextWithNothingToReadIsRefused) {
  scratch_folder folder;
  const auto path = folder.path() / "book.epub";
  // Spaces, an ideographic space and both kinds of line end count as nothing to read.
  EXPECT_THROW(convert_text_to_epub(" \n\u3000\n\r\n", {"书", "", "", 0}, path), epub_error);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace folvanta::ebook
