// A save that also makes an EPUB, as `get` does it against a real HTTPS server on 127.0.0.1: the
// book page's title, author, description and cover in the book, its script converted, EPUBCheck's
// verdict, the one line of a failed conversion or a missing cover, and files that are no book left
// alone.
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/command_table.h"
#include "commands/commands.h"
#include "cover_image.h"
#include "download/save_result.h"
#include "ebook_test_support.h"
#include "model/live_site.h"
#include "settings/layout_file.h"
#include "support/https_fixture.h"
#include "support/temporary_folder.h"

namespace folvanta {
namespace {

using testing::fixture_file;

// Two chapters numbered without a gap or repeat, each holding 少年, which the 7z test searches for.
const std::string novel =
    "第1章 出山\n\u3000\u3000少年出山。\n第2章 入城\n\u3000\u3000少年入城。\n";

std::string zip_holding(const std::string& name, const std::string& bytes) {
  testing::temporary_folder folder;
  const auto path = folder.path() / "made.zip";
  // libzip takes the bytes from the buffer when zip_close writes the archive, so the string must
  // live until then; the final 0 leaves its memory with the caller. The file can be read back
  // after the close and not before. The flag marks the entry name as UTF-8, which the Chinese name
  // needs.
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
  zip_file_add(zip, name.c_str(), zip_source_buffer(zip, bytes.data(), bytes.size(), 0),
               ZIP_FL_ENC_UTF_8);
  zip_close(zip);
  return ebook::testing::read_file(path);
}

// An entry that is not there gives an empty string, which matches neither a cover's bytes nor a
// searched tag.
std::string entry_of(const std::filesystem::path& book, const std::string& name) {
  for (const auto& entry : ebook::testing::read_zip(book)) {
    if (entry.name == name) return entry.data;
  }
  return {};
}

std::string opf_of(const std::filesystem::path& book) {
  return entry_of(book, "OEBPS/content.opf");
}

// Every page of the book, one after another.
std::string text_of(const std::filesystem::path& book) {
  std::string text;
  for (const auto& entry : ebook::testing::read_zip(book)) {
    if (entry.name.ends_with(".xhtml")) text += entry.data;
  }
  return text;
}

// A book page in the built-in layout, its cover paragraph holding `cover` (HTML).
std::string book_page(const std::string& cover) {
  // The link leads to /download/1.html, so a page made here offers the same five files as the
  // fixture's own book page. The description is the part after the 作者 line.
  return "<h1>山外青山 作者：无名氏</h1><div id=\"content\"><div></div><div><p class=\"cover\">" +
         cover +
         "</p><p>\u3000\u3000小说文件大小：3 MB<br/>作者<br/>少年出山。</p></div></div>"
         "<div class=\"pagefujian\"><div class=\"down_2\">"
         "<a title=\"点击下载\" href=\"/download/1.html\">下载</a></div></div>";
}

struct get_outcome {
  exit_status status;
  std::string out;
  std::string err;
};

// Each test gets a fresh server, client and save folder. A save follows the links from book page
// to download page to file, and the tests then look at the command's output and at what lies in
// the folder. Tests add pages or replace files on the server before they call get or update.
class EpubAfterSave : public ::testing::Test {
 protected:
  EpubAfterSave() {
    server.serve_page("/post/1.html",
                      "<h1>山外青山 作者：无名氏</h1><div id=\"content\"><div></div><div><p></p>"
                      "<p>\u3000\u3000小说文件大小：3 MB<br/>作者<br/>少年出山。<br/>又一段。</p>"
                      "</div></div><div class=\"pagefujian\"><div class=\"down_2\">"
                      "<a title=\"点击下载\" href=\"/download/1.html\">下载</a></div></div>");
    // The order of these links sets the entry number passed to get: 0 TXT, 1 ZIP, 2 blank, 3 PDF,
    // 4 the text in simplified script. A link put in the middle would shift the numbers used in
    // the tests.
    server.serve_page("/download/1.html",
                      "<div class=\"panel\"><div class=\"panel-body\">"
                      "<span class=\"downfile\"><a href=\"/files/book.txt\">TXT</a></span>"
                      "<span class=\"downfile\"><a href=\"/files/book.zip\">ZIP</a></span>"
                      "<span class=\"downfile\"><a href=\"/files/blank.txt\">空白</a></span>"
                      "<span class=\"downfile\"><a href=\"/files/book.pdf\">PDF</a></span>"
                      "<span class=\"downfile\"><a href=\"/files/jian.txt\">简体</a></span>"
                      "</div></div>");
    server.serve_file("/files/book.txt", {.content = novel});
    // The percent-encoded name in the header decodes to 山外.zip and differs from the link's
    // book.zip, so the saved name shows which of the two was used.
    server.serve_file("/files/book.zip",
                      {.content = zip_holding("正文.txt", novel),
                       .headers = {{"Content-Disposition",
                                    "attachment; filename*=UTF-8''%E5%B1%B1%E5%A4%96.zip"}}});
    // A space, an ideographic space of three bytes and two line feeds: 6 bytes with no text in
    // them, the "6 B" of the failure line.
    server.serve_file("/files/blank.txt", {.content = " \n\u3000\n"});
    server.serve_file("/files/book.pdf", {.content = "%PDF-1.4"});
    server.serve_file(
        "/files/jian.txt",
        {.content =
             "第1章 出山\n\u3000\u3000后来他剪了头发。\n第2章 入城\n\u3000\u3000少年入城。\n"});
  }

  // Runs one `get` into the test's folder, with entry counted from 0. By default an EPUB is made,
  // the script is left alone and 7z and RAR are not opened. The save is recorded when the test has
  // set library beforehand.
  get_outcome get(const std::string& link, std::int64_t entry, bool json, bool epub = true,
                  const std::string& chinese = "", bool rar_and_7z = false) {
    const command_request request{"get", {link}, 1, entry, json};
    std::ostringstream out;
    std::ostringstream err;
    command_context context{
        site, client.settings(), folder.path().string(), request, out, err, false, epub};
    context.epub_chinese = chinese;
    context.epub_rar_7z = rar_and_7z;
    context.library_file = library;
    const exit_status status = run_command(context);
    return {status, out.str(), err.str()};
  }

  // `update` of the books `words` name, with the script setting `chinese`.
  get_outcome update(const std::vector<std::string>& words, const std::string& chinese) {
    // No save folder is passed here, unlike in get: the library has to know the book already, so a
    // test sets library and saves with get first.
    const command_request request{.name = "update", .words = words};
    std::ostringstream out;
    std::ostringstream err;
    command_context context{site, client.settings(), "", request, out, err};
    context.epub_chinese = chinese;
    context.library_file = library;
    const exit_status status = run_command(context);
    return {status, out.str(), err.str()};
  }

  // Static, because it runs while the members are still being initialised. It takes the finished
  // server as its argument and touches nothing else of the fixture.
  static site_settings settings_for(const testing::https_fixture& server) {
    site_settings settings;
    settings.origin = server.origin();
    // The test server's certificate is checked against these certificates, since the system's own
    // store would not know it.
    settings.ca_certificates = server.ca_certificates();
    settings.prefetch = false;
    return settings;
  }

  // The order of these three matters: client is built from the server's origin and certificates,
  // and site from client. Members are initialised in the order of declaration and destroyed in
  // reverse, so neither is used before it exists or after it is gone.
  testing::https_fixture server;
  site_client client{settings_for(server)};
  live_site site{client, built_in_layout()};
  testing::temporary_folder folder;
  std::string library{};  // the library that records saves; none when empty
};

TEST_F(EpubAfterSave, TheBookPageGivesTheEpubItsMetadataAndEpubCheckPassesIt) {
  const get_outcome saved = get("/post/1.html", 0, true);
  ASSERT_EQ(saved.status, exit_status::success) << saved.err;
  EXPECT_EQ(saved.err, "");
  const nlohmann::json document = nlohmann::json::parse(saved.out);
  const std::filesystem::path epub = folder.path() / "book.epub";
  EXPECT_EQ(document["path"], (folder.path() / "book.txt").string());
  EXPECT_EQ(document["epub"], epub.string());
  const std::string opf = opf_of(epub);
  EXPECT_NE(opf.find("<dc:title>山外青山</dc:title>"), std::string::npos) << opf;
  EXPECT_NE(opf.find("<dc:creator>无名氏</dc:creator>"), std::string::npos) << opf;
  // The page separates the two paragraphs with a <br/>, which arrives in the metadata as a line
  // feed.
  EXPECT_NE(opf.find("<dc:description>少年出山。\n又一段。</dc:description>"), std::string::npos)
      << opf;
  const auto check = ebook::testing::run_epubcheck(epub);
  EXPECT_NE(check.output.find("No errors or warnings detected"), std::string::npos) << check.output;
}

TEST_F(EpubAfterSave, AnArchiveFromADownloadPageIsTitledByItsFileName) {
  // Starting at the download page means no book page is read, so there is no title to take and the
  // file name 山外 stands in. Without JSON the output is two lines, the saved file and then its
  // EPUB.
  const get_outcome saved = get("/download/1.html", 1, false);
  ASSERT_EQ(saved.status, exit_status::success) << saved.err;
  const std::filesystem::path epub = folder.path() / "山外.epub";
  EXPECT_EQ(saved.out, (folder.path() / "山外.zip").string() + "\n" + epub.string() + "\n");
  EXPECT_NE(opf_of(epub).find("<dc:title>山外</dc:title>"), std::string::npos);
}

TEST_F(EpubAfterSave, AFailedConversionKeepsTheFileAndSaysWhyInTheMenusLine) {
  // The download itself succeeds and the conversion fails, which makes the whole run a failure.
  // The text stays on disk, and the JSON keeps its "epub" key with null as the value.
  const get_outcome saved = get("/post/1.html", 2, true);
  EXPECT_EQ(saved.status, exit_status::failure);
  const std::filesystem::path text = folder.path() / "blank.txt";
  EXPECT_EQ(saved.err, "folvanta: 已保存到: " + text.string() +
                           " (6 B), 未能生成 EPUB: 文件中没有文字, 无法生成 EPUB\n");
  EXPECT_TRUE(std::filesystem::exists(text));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "blank.epub"));
  EXPECT_TRUE(nlohmann::json::parse(saved.out)["epub"].is_null());
}

TEST_F(EpubAfterSave, AnEpubAlreadyThereIsNotReplaced) {
  // The four bytes stand for a reader's own file. They must survive, and the run reports the clash
  // as a failed conversion.
  ebook::testing::write_file(folder.path() / "book.epub", "mine");
  const get_outcome saved = get("/post/1.html", 0, false);
  EXPECT_EQ(saved.status, exit_status::failure);
  EXPECT_NE(
      saved.err.find(", 未能生成 EPUB: 已有同名文件 " + (folder.path() / "book.epub").string()),
      std::string::npos)
      << saved.err;
  EXPECT_EQ(ebook::testing::read_file(folder.path() / "book.epub"), "mine");
}

TEST_F(EpubAfterSave, OtherFilesAndRunsWithoutTheSettingGetNoEpub) {
  // Two ways of having no EPUB are told apart: with the setting on, a PDF gives "epub" as null;
  // with it off, the key is absent from the document.
  const get_outcome pdf = get("/post/1.html", 3, true);
  ASSERT_EQ(pdf.status, exit_status::success) << pdf.err;
  EXPECT_EQ(pdf.err, "");
  EXPECT_TRUE(nlohmann::json::parse(pdf.out)["epub"].is_null());

  const get_outcome plain = get("/post/1.html", 0, true, false);
  ASSERT_EQ(plain.status, exit_status::success) << plain.err;
  EXPECT_FALSE(nlohmann::json::parse(plain.out).contains("epub"));
  // The empty braces are the end iterator. Counting the entries also catches an EPUB or a
  // temporary file under a name no check thought of.
  EXPECT_EQ(
      std::vector<std::filesystem::path>(std::filesystem::directory_iterator(folder.path()), {})
          .size(),
      2u);  // book.pdf and book.txt
}

// A server's 7z is read only when the reader allowed it: libarchive's 7z and RAR readers are not
// the ones a TXT or ZIP needs.
TEST_F(EpubAfterSave, ASevenZipArchiveIsConvertedOnlyWhenAllowed) {
  const testing::temporary_folder made;
  ebook::testing::write_file(made.path() / "正文.txt", novel);
  // Needs 7zz at this path on the machine running the tests. The cd makes the archive hold the
  // bare name 正文.txt, and the two -bs switches silence its messages and progress.
  const std::string command =
      "cd '" + made.path().string() + "' && /usr/bin/7zz a -t7z -bso0 -bsp0 book.7z 正文.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // A page of its own with a single link, so the archive is entry 0 here.
  server.serve_page("/download/2.html",
                    "<div class=\"panel\"><div class=\"panel-body\"><span class=\"downfile\">"
                    "<a href=\"/files/book.7z\">7Z</a></span></div></div>");
  server.serve_file("/files/book.7z",
                    {.content = ebook::testing::read_file(made.path() / "book.7z")});
  const std::filesystem::path epub = folder.path() / "book.epub";

  const get_outcome refused = get("/download/2.html", 0, false);
  EXPECT_EQ(refused.status, exit_status::failure);
  EXPECT_NE(refused.err.find("未能生成 EPUB"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(epub));

  // The refused run kept its download, as any failed conversion does. Taking it away lets the
  // second run save under the plain name book.7z that is expected below.
  std::filesystem::remove(folder.path() / "book.7z");
  const get_outcome allowed = get("/download/2.html", 0, false, true, "", true);
  ASSERT_EQ(allowed.status, exit_status::success) << allowed.err;
  EXPECT_EQ(allowed.out, (folder.path() / "book.7z").string() + "\n" + epub.string() + "\n");
  EXPECT_NE(text_of(epub).find("少年"), std::string::npos);
}

// The sample site's own cover, found by the built-in layout and resolved against the book page.
TEST_F(EpubAfterSave, TheBookPagesCoverIsFetchedOnlyForAnEpubAndEpubCheckPassesIt) {
  sample::book item;
  item.id = "10482";
  const std::string jpeg = sample::cover_jpeg(item);
  server.serve("/covers/10482.jpg", {.body = jpeg, .content_type = "image/jpeg"});
  // Seen from /post/2.html, "../covers/10482.jpg" resolves to /covers/10482.jpg, the path served
  // above.
  server.serve_page("/post/2.html", book_page("<img src=\"../covers/10482.jpg\" alt=\"\">"));

  // This run has to come first: the server's list of requested targets would otherwise already
  // hold the cover fetched for the EPUB.
  const get_outcome plain = get("/post/2.html", 0, false, false);
  ASSERT_EQ(plain.status, exit_status::success) << plain.err;
  for (const std::string& target : server.targets()) {
    EXPECT_FALSE(target.starts_with("/covers/")) << "fetched without --epub";
  }
  std::filesystem::remove(folder.path() / "book.txt");

  const get_outcome saved = get("/post/2.html", 0, false);
  ASSERT_EQ(saved.status, exit_status::success) << saved.err;
  EXPECT_EQ(saved.err, "");
  const std::filesystem::path epub = folder.path() / "book.epub";
  const std::string opf = opf_of(epub);
  // The cover is declared twice, by the EPUB 3 property and by the older meta element that EPUB 2
  // readers look for.
  EXPECT_NE(opf.find("href=\"images/cover.jpg\" media-type=\"image/jpeg\" "
                     "properties=\"cover-image\""),
            std::string::npos)
      << opf;
  EXPECT_NE(opf.find("<meta name=\"cover\" content=\"cover-image\"/>"), std::string::npos);
  // The image must go in byte for byte. Comparing inside EXPECT_TRUE keeps a failure from printing
  // the binary data.
  EXPECT_TRUE(entry_of(epub, "OEBPS/images/cover.jpg") == jpeg);
  const auto check = ebook::testing::run_epubcheck(epub);
  EXPECT_NE(check.output.find("No errors or warnings detected"), std::string::npos) << check.output;
}

TEST_F(EpubAfterSave, ACoverThatDoesNotComeLeavesTheEpubWithoutOneAndSaysWhyInOneLine) {
  server.serve("/covers/page.jpg", {.body = "<html>not here</html>"});
  // The body opens with a JPEG's first bytes, so it is turned down for its size and not its kind.
  // With 4 bytes before 5 MiB of filler it is 5,242,884 bytes long, 4 over the limit.
  server.serve("/covers/big.jpg", {.body = "\xFF\xD8\xFF\xE0" + std::string(5 * 1024 * 1024, 'x'),
                                   .content_type = "image/jpeg"});
  const std::string at = server.origin() + "/covers/";
  // The first three reasons end with the cover's full address. The javascript link is refused
  // before a request could be made, and its line gives no address.
  const struct {
    const char* cover;
    std::string line;  // after "folvanta: EPUB 无封面: "
  } cases[] = {
      {"<img src=\"/covers/missing.jpg\">", "请求出错,错误代码:404 (" + at + "missing.jpg)"},
      {"<img src=\"/covers/page.jpg\">", "不是 JPEG、PNG 或 GIF 图片 (" + at + "page.jpg)"},
      {"<img src=\"/covers/big.jpg\">", "图片超过 5 MiB 上限 (" + at + "big.jpg)"},
      {"<img src=\"javascript:alert(1)\">", "封面链接不是 http 或 https 网址"},
  };
  for (const auto& c : cases) {
    server.serve_page("/post/3.html", book_page(c.cover));
    const get_outcome saved = get("/post/3.html", 0, true);
    // A missing cover is no failure: the status stays at success and the reason goes to standard
    // error, apart from the JSON on standard output.
    ASSERT_EQ(saved.status, exit_status::success) << c.cover << "\n" << saved.err;
    EXPECT_EQ(saved.err, "folvanta: EPUB 无封面: " + c.line + "\n") << c.cover;
    const std::filesystem::path epub = folder.path() / "book.epub";
    EXPECT_EQ(nlohmann::json::parse(saved.out)["epub"], epub.string()) << c.cover;
    EXPECT_EQ(opf_of(epub).find("cover-image"), std::string::npos) << c.cover;
    // An EPUB already in place would make the next turn fail, so both files go before the page is
    // served again with another cover.
    std::filesystem::remove(epub);
    std::filesystem::remove(folder.path() / "book.txt");
  }
  // The menus say it at the end of the save's line.
  const save_result file{saved_file{.path = "/books/book.txt", .size = 2048}};
  // Built by hand, with no file behind the paths: 2048 bytes show as 2.00 KB, and the cover's
  // reason follows the chapter count.
  EXPECT_EQ(result_line(file, book_epub{"/books/book.epub", 2, "", "不是 JPEG、PNG 或 GIF 图片"}),
            "已保存到: /books/book.txt (2.00 KB), EPUB: /books/book.epub (2 章), 无封面: "
            "不是 JPEG、PNG 或 GIF 图片");
}

TEST_F(EpubAfterSave, TheScriptSettingConvertsTheBookByPhrase) {
  // The sentence needs whole words to come out right: 发 is 髮 in 头发 (hair) but 發 in most other
  // words, and 后 is 後 in 后来 but stays 后 for an empress. A table of single characters could not
  // choose between them.
  const get_outcome saved = get("/post/1.html", 4, false, true, "s2t");
  ASSERT_EQ(saved.status, exit_status::success) << saved.err;
  const std::filesystem::path epub = folder.path() / "jian.epub";
  const std::string text = text_of(epub);
  EXPECT_NE(text.find("後來他剪了頭髮。"), std::string::npos) << text;
  EXPECT_EQ(text.find("后来"), std::string::npos) << text;
  EXPECT_NE(opf_of(epub).find("<dc:language>zh-Hant</dc:language>"), std::string::npos);
  // The saved file stays as the site sent it.
  EXPECT_NE(ebook::testing::read_file(folder.path() / "jian.txt").find("后来他剪了头发"),
            std::string::npos);
  const auto check = ebook::testing::run_epubcheck(epub);
  EXPECT_NE(check.output.find("No errors or warnings detected"), std::string::npos) << check.output;
}

// An update makes the book's EPUB again as its save made it: with the book page's cover, and its
// text in the script the run asks for.
TEST_F(EpubAfterSave, AnUpdateMakesTheEpubAgainWithTheCoverAndTheScript) {
  sample::book item;
  item.id = "10482";
  const std::string jpeg = sample::cover_jpeg(item);
  server.serve("/covers/10482.jpg", {.body = jpeg, .content_type = "image/jpeg"});
  server.serve_page("/post/2.html", book_page("<img src=\"../covers/10482.jpg\" alt=\"\">"));
  // Set before the save, because get hands the library's path to the command and the update finds
  // the book through that record.
  library = (folder.path() / "library.sqlite3").string();
  const get_outcome saved = get("/post/2.html", 4, false, true, "s2t");
  ASSERT_EQ(saved.status, exit_status::success) << saved.err;
  // The same address now serves a third chapter and a new ETag, so the update has a changed file
  // to find.
  server.serve_file("/files/jian.txt",
                    {.content = "第1章 出山\n\u3000\u3000后来他剪了头发。\n第2章 入城\n"
                                "\u3000\u3000少年入城。\n第3章 出城\n\u3000\u3000后来他走了。\n",
                     .headers = {{"ETag", "\"2\""}}});

  // "1" names the first book in the library. The script is passed again, as a setting of this run.
  const get_outcome updated = update({"1"}, "s2t");
  ASSERT_EQ(updated.status, exit_status::success) << updated.err;
  EXPECT_EQ(updated.err, "");
  EXPECT_NE(updated.out.find("1 new chapters: 第3章 出城"), std::string::npos) << updated.out;
  // The new book takes the old one's path, although a plain save refuses to replace an EPUB.
  const std::filesystem::path epub = folder.path() / "jian.epub";
  const std::string text = text_of(epub);
  EXPECT_NE(text.find("後來他走了。"), std::string::npos) << text;  // the new chapter's too
  EXPECT_EQ(text.find("后来"), std::string::npos) << text;
  // Cover, title and description come from the book page and not from the text, so a book remade
  // from the new text alone would lack them.
  EXPECT_TRUE(entry_of(epub, "OEBPS/images/cover.jpg") == jpeg);
  const std::string opf = opf_of(epub);
  EXPECT_NE(opf.find("<dc:title>山外青山</dc:title>"), std::string::npos) << opf;
  EXPECT_NE(opf.find("<dc:description>少年出山。</dc:description>"), std::string::npos) << opf;
}

}  // namespace
}  // namespace folvanta
