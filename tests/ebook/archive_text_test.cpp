// Books inside ZIP, 7z and RAR archives: the one TXT in them is found, bounded and converted as the
// TXT itself would be; archives that hold no single TXT are refused in one line.
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ebook/archive_text.h"
#include "ebook/ebook.h"
#include "ebook_test_support.h"

namespace folvanta::ebook {
namespace {

using testing::read_zip;
using testing::run_epubcheck;
using testing::sample_novel;
using testing::scratch_folder;
using testing::write_file;

using archive_files = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// Returns void because the fatal assertions need it. They leave this function only, so the calling
// test runs on after a failure here.
void make_zip(const std::filesystem::path& path, const archive_files& files) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr) << error;
  for (const auto& [name, bytes] : files) {
    // A name with a trailing slash becomes a folder entry, and its bytes are ignored.
    if (name.ends_with('/')) {
      ASSERT_GE(zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_GUESS), 0) << zip_strerror(zip);
      continue;
    }
    // The final 0 leaves ownership with the caller. libzip reads the buffer only when the archive
    // is closed, so `files` must outlive zip_close.
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_GUESS), 0) << zip_strerror(zip);
  }
  ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

// By Debian's 7-Zip, from the files written into a folder of their own.
void make_7z(const std::filesystem::path& path, const archive_files& files) {
  // For book.7z this is book.7z.d beside it. Files of an earlier call may still lie there, but
  // they do no harm, since the command names the files to pack one by one.
  const std::filesystem::path inside = path.parent_path() / (path.filename().string() + ".d");
  std::filesystem::create_directories(inside);
  std::string names;
  for (const auto& [name, bytes] : files) {
    write_file(inside / name, bytes);
    names += " '" + name + "'";
  }
  // The names are put between single quotes for the shell, so they must not hold one themselves.
  // The command "a" adds to an archive that already exists, so a caller who wants a fresh one
  // removes the old one first.
  const std::string command = "cd '" + inside.string() + "' && /usr/bin/7zz a -t7z -bso0 -bsp0 '" +
                              path.string() + "'" + names;
  ASSERT_EQ(std::system(command.c_str()), 0) << "7zz (Debian's 7zip package) failed: " << command;
}

// RAR 5 has no writer in Debian main: a stored (uncompressed) archive is small enough to write by
// its published layout. Every header is CRC32, size, type, flags and its fields; numbers are
// variable-length, 7 bits a byte.
std::string vint(std::uint64_t value) {
  // Low bits come first, and the top bit says that another byte follows. 300 gives 0xAC 0x02: its
  // low seven bits are 0x2C, marked with 0x80, and 2 is left. The loop tests at its end so that
  // zero still yields one byte.
  std::string bytes;
  do {
    auto byte = static_cast<unsigned char>(value & 0x7F);
    value >>= 7;
    if (value != 0) byte |= 0x80;
    bytes.push_back(static_cast<char>(byte));
  } while (value != 0);
  return bytes;
}

// Lowest byte first: 0x12345678 becomes 78 56 34 12.
std::string le32(std::uint32_t value) {
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(value >> shift));
  return bytes;
}

std::uint32_t crc_of(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The size counts what comes after it, while the CRC covers the size as well. The end header has
// three bytes, so its size is 3 and its CRC is taken over four bytes. The size must therefore be
// put in front before the CRC is computed.
std::string rar_header(const std::string& type_flags_and_fields) {
  const std::string sized = vint(type_flags_and_fields.size()) + type_flags_and_fields;
  return le32(crc_of(sized)) + sized;
}

// `stated_size`: the unpacked size each file's header claims, its true size when none.
void make_rar_sized(const std::filesystem::path& path, const archive_files& files,
                    std::optional<std::uint64_t> stated_size) {
  // The length is given because the signature ends in a zero byte, which a plain C string would
  // lose.
  std::string rar("Rar!\x1A\x07\x01\x00", 8);
  rar += rar_header(vint(1) + vint(0) + vint(0));  // main header: no flags
  for (const auto& [name, bytes] : files) {
    std::string fields = vint(2) + vint(0x0002) + vint(bytes.size());   // file header with data
    // Only the unpacked size can be made false. The data size in the line above stays true, so a
    // reader still finds the next header.
    fields += vint(0x0004) + vint(stated_size.value_or(bytes.size()));  // data CRC given
    fields += vint(0x20);                                               // the "archive" attribute
    fields += le32(crc_of(bytes)) + vint(0) + vint(0);  // stored, version 0; made on Windows
    fields += vint(name.size()) + name;
    // The file's bytes follow outside the header: neither its size nor its CRC covers them, only
    // the data CRC among its fields.
    rar += rar_header(fields) + bytes;
  }
  rar += rar_header(vint(5) + vint(0) + vint(0));  // end of archive
  write_file(path, rar);
}

// Gives the RAR maker the two-argument shape of `archive_maker`, so that it fits the table of
// kinds.
void make_rar(const std::filesystem::path& path, const archive_files& files) {
  make_rar_sized(path, files, std::nullopt);
}

// Why the archive was refused; empty when it was not.
std::string refusal(const std::filesystem::path& archive, std::size_t limit) {
  // Only epub_error counts as a refusal; any other exception escapes and fails the test.
  try {
    read_text_in_archive(archive, limit);
  } catch (const epub_error& error) {
    return error.what();
  }
  return {};
}

using archive_maker = void (*)(const std::filesystem::path&, const archive_files&);
// The tests loop over this table, so a new kind added here is tried by all of them. The extension
// matters, since the conversion chooses by it.
const std::pair<const char*, archive_maker> archive_kinds[] = {
    {"book.zip", make_zip}, {"book.7z", make_7z}, {"book.rar", make_rar}};

// The EPUB made from the plain TXT is the yardstick: each archive must give the same entries, in
// the same order, with the same bytes.
TEST(ArchiveText, AnArchiveHoldingOneTxtConvertsLikeTheTxtItself) {
  const std::string novel = sample_novel(12, 6);
  const book_details details{"山外青山", "无名氏", "少年出山。", 0};
  scratch_folder folder;
  write_file(folder.path() / "book.txt", novel);
  const epub_book text_book =
      convert_file_to_epub(folder.path() / "book.txt", details, folder.path() / "from-txt.epub");
  const auto from_text = read_zip(folder.path() / "from-txt.epub");
  std::vector<std::pair<std::string, std::future<testing::epubcheck_result>>> checks;
  for (const auto& [name, make] : archive_kinds) {
    const auto archive = folder.path() / name;
    // A text that is not .txt and a picture lie around the novel, so taking the first entry would
    // fail.
    make(archive, {{"readme.md", "# 说明"}, {"山外青山.txt", novel}, {"封面.jpg", "\xFF\xD8"}});
    conversion_options options;
    options.replace_existing = true;  // book.zip, book.7z… all make book.epub
    // The empty output path makes the conversion choose the place itself, which the next check
    // compares with epub_path_beside.
    const epub_book book = convert_file_to_epub(archive, details, {}, options);
    EXPECT_EQ(book.path, epub_path_beside(archive)) << name;
    EXPECT_EQ(book.chapter_count, text_book.chapter_count) << name;
    const auto entries = read_zip(book.path);
    // Fatal, because the loop below indexes both lists by the same number.
    ASSERT_EQ(entries.size(), from_text.size()) << name;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].name, from_text[i].name) << name;
      EXPECT_EQ(entries[i].data, from_text[i].data) << name << ": " << entries[i].name;
    }
    checks.emplace_back(name, std::async(std::launch::async, run_epubcheck, book.path));
  }
  for (auto& [name, check] : checks) {
    const testing::epubcheck_result result = check.get();
    EXPECT_NE(result.output.find("No errors or warnings detected"), std::string::npos)
        << name << ":\n"
        << result.output;
  }
}

TEST(ArchiveText, FindsTheOneTxtWhateverItsNameCaseFolderOrTheMacTwinBesideIt) {
  // The Mac twin ends in .TXT too, yet must not count as a second book. The GBK name is not valid
  // UTF-8, so the extension has to be recognised without decoding the name.
  const archive_files cases[] = {
      {{"书/", ""}, {"书/正文.TXT", "第一章\n正文。\n"}, {"__MACOSX/书/._正文.TXT", "\x01\x05"}},
      {{"\xD5\xFD\xCE\xC4.txt", "第一章\n正文。\n"}},  // 正文 in GBK, as Chinese Windows zips it
  };
  scratch_folder folder;
  for (const archive_files& files : cases) {
    std::filesystem::remove(folder.path() / "book.zip");
    make_zip(folder.path() / "book.zip", files);
    EXPECT_EQ(read_text_in_archive(folder.path() / "book.zip"), "第一章\n正文。\n")
        << files.front().first;
  }
}

// The third case is one byte over: 4096 bytes against a limit of 4095.
TEST(ArchiveText, ArchivesWithoutASingleTxtOrTooLargeAOneAreRefused) {
  const std::string four_kb(4096, 'a');
  const struct {
    const char* name;
    archive_files files;
    std::size_t limit;
    std::string reason;
  } cases[] = {
      {"no TXT", {{"book.umd", "umd"}}, archive_text_limit, "压缩包中没有 TXT 文件"},
      {"two TXTs",
       {{"上.txt", "第一章\n"}, {"下.txt", "第二章\n"}},
       archive_text_limit,
       "压缩包中有不止一个 TXT 文件, 无法选择"},
      {"a TXT over the limit",
       {{"book.txt", four_kb}},
       4095,
       "压缩包中的 TXT 文件过大 (超过 4095 字节)"},
  };
  scratch_folder folder;
  for (const auto& c : cases) {
    for (const auto& [name, make] : archive_kinds) {
      const auto archive = folder.path() / name;
      // 7zz would add to the archive of the previous case, and the third case would then hold
      // three TXTs and be refused for the wrong reason.
      std::filesystem::remove(archive);
      make(archive, c.files);
      EXPECT_EQ(refusal(archive, c.limit), c.reason) << c.name << " in " << name;
    }
  }
  // Reads the ZIP left by the last case, so it must stay after the loop and that case must stay
  // last. A text of exactly the limit is accepted.
  EXPECT_EQ(read_text_in_archive(folder.path() / "book.zip", 4096), four_kb);
  // A header that claims less is no way past the limit: the bytes are counted as they come.
  make_rar_sized(folder.path() / "lying.rar", {{"book.txt", four_kb}}, 16);
  // The header states 16 bytes, but 4096 are stored.
  EXPECT_EQ(refusal(folder.path() / "lying.rar", 4095), "压缩包中的 TXT 文件过大 (超过 4095 字节)");
}

TEST(ArchiveText, AFileThatIsNoArchiveSaysSoInOneLine) {
  scratch_folder folder;
  const auto fake = folder.path() / "book.zip";
  write_file(fake, "第一章 这不是压缩包\n");
  const std::string line = refusal(fake, archive_text_limit);
  // The message names the file without its folder; the reason after the colon comes from the
  // reader and is not pinned.
  EXPECT_TRUE(line.starts_with("无法读取压缩包 book.zip: ")) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

// Only the last extension counts, in either case: a.txt.gz is no text, and a bare "txt" has no
// extension at all.
TEST(ArchiveText, TheKindOfAFileComesFromItsExtension) {
  const std::pair<const char*, book_file_kind> cases[] = {
      {"a.txt", book_file_kind::text},     {"a.TXT", book_file_kind::text},
      {"a.Zip", book_file_kind::archive},  {"a.7z", book_file_kind::archive},
      {"a.rar", book_file_kind::archive},  {"a.epub", book_file_kind::other},
      {"a.txt.gz", book_file_kind::other}, {"txt", book_file_kind::other},
      {"a.ztxt", book_file_kind::other},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(book_file_kind_of(name), kind) << name;
}

}  // namespace
}  // namespace folvanta::ebook

namespace folvanta::ebook {
namespace {

// With the option off, a ZIP still converts while 7z and RAR are refused, under their own names
// and under a borrowed one. The content must therefore be checked, not just the extension.
TEST(ArchiveLimits, SevenZipAndRarAreReadOnlyWhenAsked) {
  scratch_folder folder;
  const archive_files files{{"book.txt", "第一章\n正文。\n"}};
  conversion_options zip_only;
  zip_only.read_7z_and_rar = false;
  for (const auto& [name, make] : archive_kinds) {
    const auto archive = folder.path() / name;
    make(archive, files);
    const bool zip = std::string_view(name).ends_with(".zip");
    if (zip) {
      EXPECT_NO_THROW(convert_file_to_epub(archive, {}, folder.path() / "zip.epub", zip_only));
    } else {
      EXPECT_THROW(convert_file_to_epub(archive, {}, folder.path() / "x.epub", zip_only),
                   epub_error)
          << name;
    }
    // A RAR or 7z named .zip is no ZIP either.
    const auto disguised = folder.path() / ("disguised-" + std::string(name) + ".zip");
    std::filesystem::copy_file(archive, disguised);
    if (!zip) {
      EXPECT_THROW(convert_file_to_epub(disguised, {}, folder.path() / "y.epub", zip_only),
                   epub_error)
          << name;
    }
  }
}

TEST(ArchiveLimits, EntriesPassedOverCountAgainstTheCap) {
  scratch_folder folder;
  const auto archive = folder.path() / "book.7z";
  // The book has 20 bytes and would fit any limit here. The 8192 bytes listed ahead of it break
  // the cap of 4096 but fit into 16384 together with it.
  make_7z(archive, {{"a-padding.bin", std::string(8192, 'x')}, {"book.txt", "第一章\n正文。\n"}});
  EXPECT_THROW(read_text_in_archive(archive, 4096), epub_error);
  EXPECT_EQ(read_text_in_archive(archive, 16384), "第一章\n正文。\n");
}

}  // namespace
}  // namespace folvanta::ebook
