// File names come from servers we do not control: whatever they send, the name is one safe
// file in the chosen folder, on every system.
#include "download/file_name.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace folvanta {
namespace {

// Each test runs a table of inputs through one of the naming functions and names the failing row
// in the message. Names are first read from a Content-Disposition header or an address and come
// out undecorated, so they may still hold a slash or be empty. safe_file_name turns such text into
// a single usable name, numbered_file_name puts a count into it within the same length, and
// choose_file_name picks between header, address and title. An empty result means the source had
// no usable name.
TEST(FileName, ContentDispositionGivesFilenameStarFirstThenFilename) {
  // A filename* that cannot be used gives way to the plain filename: bytes that are not UTF-8, a
  // GBK label, or missing quotes. Plain filename is more lenient, as raw GBK bytes are still
  // understood there. Of two filename fields the first counts, and an unclosed quote gives no name
  // at all.
  const std::pair<std::string, std::string> cases[] = {
      {R"(attachment; filename="a.txt")", "a.txt"},
      {"attachment; filename=a.txt", "a.txt"},
      {"attachment;filename=a.txt", "a.txt"},
      {R"(inline; FILENAME="A.TXT")", "A.TXT"},
      {"attachment; filename*=UTF-8''%E6%98%9F%E6%B8%8A%E5%89%91%E4%B8%BB.txt", "星渊剑主.txt"},
      {R"(attachment; filename="fallback.txt"; filename*=UTF-8''%E4%B9%A6.txt)", "书.txt"},
      {R"(attachment; filename*=UTF-8''%E4%B9%A6.txt; filename="fallback.txt")", "书.txt"},
      {"attachment; filename*=utf-8'zh-CN'%E4%B9%A6.txt", "书.txt"},
      {"attachment; filename*=ISO-8859-1''caf%E9.txt", "caf\u00E9.txt"},
      {R"(attachment; filename*=UTF-8''%FF%FE.txt; filename="ok.txt")", "ok.txt"},
      {R"(attachment; filename*=GBK''%CA%E9.txt; filename="ok.txt")", "ok.txt"},
      {R"(attachment; filename*=no-quotes.txt; filename="ok.txt")", "ok.txt"},
      {R"(attachment; filename="a;b.txt")", "a;b.txt"},
      {R"(attachment; filename="a\"b.txt")", "a\"b.txt"},
      {R"(attachment; filename="unclosed.txt)", ""},
      {"attachment", ""},
      {"", ""},
      {"attachment; filename=", ""},
      {"attachment; size=3; filename=first.txt; filename=second.txt", "first.txt"},
      {R"(attachment; filename="书.txt")", "书.txt"},         // raw UTF-8
      {"attachment; filename=\"\xCA\xE9.txt\"", "书.txt"},    // raw GBK
      {R"(attachment; filename="%E4%B9%A6.txt")", "书.txt"},  // percent-encoded
      {R"(attachment; filename="100%.txt")", "100%.txt"},
      {R"(attachment; filename="%41.txt")", "%41.txt"},  // decoding is only for non-ASCII names
  };
  for (const auto& [header, expected] : cases) {
    EXPECT_EQ(name_from_content_disposition(header), expected) << header;
  }
}

TEST(FileName, TheAddressGivesItsLastSegmentDecoded) {
  // The query and fragment go before the last segment is taken, and decoding comes after the
  // split. So a%2Fb.txt stays one segment and yields a/b.txt, not b.txt. An address that ends in a
  // slash or has no path yields an empty name.
  const std::pair<std::string, std::string> cases[] = {
      {"https://example.test/files/1/a.txt", "a.txt"},
      {"https://example.test/files/%E4%B9%A6%20%E5%90%8D.txt?x=1#top", "书 名.txt"},
      {"https://example.test/files/", ""},
      {"https://example.test", ""},
      {"https://example.test/a%2Fb.txt", "a/b.txt"},  // made safe later
      {"https://example.test/%CA%E9.txt", "书.txt"},  // GBK bytes
  };
  for (const auto& [address, expected] : cases) {
    EXPECT_EQ(name_from_address(address), expected) << address;
  }
}

TEST(FileName, SafeNamesHaveNoSeparatorsControlsReservedNamesOrExcess) {
  // 196 bytes and the 4 of ".txt" make 200, the length the cut names below reach at most.
  const std::string a196(196, 'a');
  std::string shu100;
  // Each 书 takes 3 bytes in UTF-8, so this is 300 bytes and shows whether a cut ever splits a
  // character.
  for (int i = 0; i < 100; ++i) shu100 += "书";
  // Separators become full-width look-alikes, while leading dots and trailing dots or blanks are
  // dropped. Device names match on what stands before the first dot, so Com1.tar.gz is caught and
  // COM10 is not. A cut shortens the stem and keeps a short extension, but a 20-letter one is lost
  // with the rest. In the last row the cut leaves 195 letters and a dot, and that dot must go too.
  // The \x01 literal is split because a following b would be read as part of the escape.
  const std::pair<std::string, std::string> cases[] = {
      {"书名.txt", "书名.txt"},
      {"../../etc/passwd", "／..／etc／passwd"},
      {"..\\..\\boot.ini", "＼..＼boot.ini"},
      {"a/b\\c:d*e?f\"g<h>i|j.txt", "a／b＼c：d＊e？f＂g＜h＞i｜j.txt"},
      {"..", ""},
      {".", ""},
      {"", ""},
      {" \u3000 ", ""},
      {"  spaced name.txt  ", "spaced name.txt"},
      {"name.txt...", "name.txt"},
      {"name.txt . .", "name.txt"},
      {".hidden", "hidden"},
      {"CON", "_CON"},
      {"con.txt", "_con.txt"},
      {"Com1.tar.gz", "_Com1.tar.gz"},
      {"LPT9", "_LPT9"},
      {"COM\u00B9.txt", "_COM\u00B9.txt"},
      {"NUL .txt", "_NUL .txt"},
      {"conin$", "_conin$"},
      {"CONSOLE.txt", "CONSOLE.txt"},
      {"COM10.txt", "COM10.txt"},
      {"a\x01"
       "b\x1b[31mc\x7f\u0085.txt",
       "ab[31mc.txt"},
      {"evil\u202Etxt.exe", "eviltxt.exe"},
      {"\u2067a\u2069\u200Eb\u200F\u061C.txt", "ab.txt"},
      {"a\u200Bb\uFEFF.txt", "ab.txt"},
      {"a\u200Db\u200C.txt", "a\u200Db\u200C.txt"},  // joiners shape scripts and stay
      {"line\nbreak\tand\rtab.txt", "line break and tab.txt"},
      {"\xFF\xFE.txt", "\uFFFD\uFFFD.txt"},
      {std::string(300, 'a') + ".txt", a196 + ".txt"},
      {shu100 + ".txt", shu100.substr(0, 195) + ".txt"},  // 65 characters of 3 bytes
      {shu100, shu100.substr(0, 198)},
      {std::string(250, 'b') + "." + std::string(20, 'c'), std::string(200, 'b')},
      {"a . b.txt", "a . b.txt"},
      {std::string(195, 'a') + ". . . . . . .txt", std::string(195, 'a') + ".txt"},
  };
  for (const auto& [name, expected] : cases) {
    const std::string safe = safe_file_name(name);
    EXPECT_EQ(safe, expected) << name;
    // size() counts bytes, not characters.
    EXPECT_LE(safe.size(), longest_file_name);
  }
}

TEST(FileName, EveryRuleHoldsAtOnceAndASafeNameStaysAsItIs) {
  // Repeats a whole string, since most of these blanks take more than one byte and the std::string
  // fill constructor repeats a single char.
  const auto run = [](const std::string& blank, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += blank;
    return text;
  };
  std::vector<std::pair<std::string, std::string>> cases;
  // A device name left by the cut: the check comes again after it.
  for (const std::string blank : {" ", "\u3000", "\u00A0", "\u2003"}) {
    // With plain spaces this is 218 bytes. Before the cut the stem ends in x and is no device
    // name; cut to 196 bytes it is NUL and blanks, and trimming those leaves NUL.
    cases.emplace_back("NUL" + run(blank, 210) + "x.txt", "_NUL.txt");
    cases.emplace_back("con" + run(blank, 210) + "x", "_con");
  }
  // No name passes for one of the program's unfinished files.
  cases.emplace_back("x.txt.part", "x.txt.part_");
  // The ending is matched whatever its case, and the name keeps its own spelling.
  cases.emplace_back("x.PART", "x.PART_");
  cases.emplace_back("x.txt.part.resume", "x.txt.part.resume_");
  // The trailing dot and blank are trimmed first, which is what brings the .part ending to light.
  cases.emplace_back("x.part .", "x.part_");
  // The added underscore counts towards the length: 194 letters and the 6 bytes of ".part_" make
  // 200.
  cases.emplace_back(std::string(250, 'a') + ".part", std::string(194, 'a') + ".part_");
  // Only the whole ending counts, not one that merely begins with it.
  cases.emplace_back("x.partial", "x.partial");
  for (const auto& [name, expected] : cases) {
    const std::string safe = safe_file_name(name);
    EXPECT_EQ(safe, expected) << name;
    // A second pass must change nothing, so no further underscore is added to x.part_ or _NUL.txt.
    EXPECT_EQ(safe_file_name(safe), safe) << name;
    EXPECT_LE(safe.size(), longest_file_name);
  }
  // The number goes before ".part_", so the protecting underscore stays last.
  EXPECT_EQ(numbered_file_name("x.part_", 1), "x (1).part_");
}

TEST(FileName, NumbersGoBeforeTheExtension) {
  const std::string a196(196, 'a');
  // Zero leaves the name alone, and only the last extension counts as one. In the long row " (12)"
  // takes 5 bytes and ".txt" 4, so 191 of the 196 letters remain.
  const std::tuple<std::string, unsigned, std::string> cases[] = {
      {"书名.txt", 0, "书名.txt"},
      {"书名.txt", 1, "书名 (1).txt"},
      {"书名", 2, "书名 (2)"},
      {"archive.tar.gz", 1, "archive.tar (1).gz"},
      {a196 + ".txt", 12, std::string(191, 'a') + " (12).txt"},
  };
  for (const auto& [name, n, expected] : cases) {
    EXPECT_EQ(numbered_file_name(name, n), expected) << name << n;
    EXPECT_LE(numbered_file_name(name, n).size(), longest_file_name);
  }
}

TEST(FileName, TheServerNameWinsThenAFileNameInTheAddressThenTheTitle) {
  struct name_case {
    std::string content_disposition, content_type, address, title, expected;
  };
  // A header name of ".." is empty once made safe, so the address is tried next. Segments such as
  // 123 or down.php lose to a title, and 123 is used only when the title is empty, without an
  // added extension. A title takes its extension from the content type, unless it already ends in
  // it in either case; application/octet-stream adds none. With nothing else left the name is
  // "download".
  const name_case cases[] = {
      {"attachment; filename*=UTF-8''%E4%B9%A6.txt", "", "https://x.test/f/a.txt", "题", "书.txt"},
      {R"(attachment; filename="..")", "", "https://x.test/f/a.txt", "题", "a.txt"},
      {"", "", "https://x.test/f/%E4%B9%A6%20%E5%90%8D.txt", "题", "书 名.txt"},
      {"", "text/plain; charset=utf-8", "https://x.test/down.php?id=3", "星渊剑主", "星渊剑主.txt"},
      {"", "application/zip", "https://x.test/download/123", "星渊剑主", "星渊剑主.zip"},
      {"", "application/octet-stream", "https://x.test/download/123", "星渊剑主", "星渊剑主"},
      {"", "text/plain", "https://x.test/download/123", "", "123"},
      {"", "text/plain", "https://x.test/", "", "download"},
      {"", "text/plain", "https://x.test/", "a/b", "a／b.txt"},
      {"", "TEXT/PLAIN", "https://x.test/", "书.TXT", "书.TXT"},
  };
  for (const name_case& c : cases) {
    EXPECT_EQ(choose_file_name({.content_disposition = c.content_disposition,
                                .content_type = c.content_type,
                                .address = c.address,
                                .title = c.title}),
              c.expected)
        << c.address;
  }
}

}  // namespace
}  // namespace folvanta
