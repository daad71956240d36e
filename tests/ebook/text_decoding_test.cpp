/*
 * Checks how raw bytes become clean UTF-8 text: which encoding is found, how line ends and control
 * characters are treated, and what replaces malformed input. Most tests encode a known page with
 * ICU through the support helpers, decode it again and compare. A separate test writes large files
 * and compares what book_source reads from disk with decode_text on the same bytes, so the two
 * paths have to stay in step. The sample pages are long on purpose, since detection by content
 * needs enough characters to judge by.
 */
#include "ebook/text_decoding.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ebook/book_files.h"
#include "ebook_test_support.h"

namespace folvanta::ebook {
namespace {

using testing::encode;
using testing::scratch_folder;
using testing::write_file;

// A page of a novel, as simplified and as traditional text, with ASCII, full-width forms and
// punctuation in it.
const std::string simplified =
    "第一章 山雨欲来\n"
    "\u3000\u3000山风从谷口吹进来，带着初春的凉意，林间的积雪还没有化尽。少年背着包袱站在村口，"
    "回头看了一眼住了十六年的小屋。\n"
    "\u3000\u3000“你真的要走？”老人放下手里的茶碗，看着他问道，“外面的世界可不像你想的那样简单。”\n"
    "\u3000\u3000少年点了点头：“我知道。可是我总得去看看，不然这一辈子都会后悔的。”\n"
    "\u3000\u3000远处的钟声一下一下地传来，像是在为谁送行，又像是在催促着什么。他咬了咬牙，"
    "转身走向那条通往山外的小路，再也没有回头。ＡＢＣ１２３，abc 123。\n"
    "第二章 初入江湖\n"
    "\u3000\u3000三天以后，他终于走出了大山。眼前是一条宽阔的官道，车马往来，尘土飞扬。"
    "路边的茶棚里坐满了赶路的客商，有人在高声谈论着城里新近发生的怪事。\n";
const std::string traditional =
    "第一章 山雨欲來\n"
    "\u3000\u3000山風從谷口吹進來，帶著初春的涼意，林間的積雪還沒有化盡。少年背著包袱站在村口，"
    "回頭看了一眼住了十六年的小屋。\n"
    "\u3000\u3000「你真的要走？」老人放下手裡的茶碗，看著他問道，「外面的世界可不像你想的那樣簡單。"
    "」\n"
    "\u3000\u3000少年點了點頭：「我知道。可是我總得去看看，不然這一輩子都會後悔的。」\n"
    "\u3000\u3000遠處的鐘聲一下一下地傳來，像是在為誰送行，又像是在催促著什麼。他咬了咬牙，"
    "轉身走向那條通往山外的小路，再也沒有回頭。\n";
// Characters that only GB18030 encodes (an ideograph beyond the BMP, the euro sign).
const std::string beyond_gbk = simplified + "\u3000\u3000\U00020000与€。\n";

// The bytes to decode, with the text and the encoding name that must come out; name only labels a
// failure.
struct encoding_case {
  std::string name;
  std::string bytes;
  std::string text;
  std::string encoding;
};

std::vector<encoding_case> encoding_cases() {
  const std::string utf8_bom = "\xEF\xBB\xBF";
  // GBK and GB2312 are expected under the name GB18030, which contains both, so one converter
  // serves all three. A byte order mark never reaches the text, and UTF-16 must be recognised
  // without one too.
  return {
      {"UTF-8", simplified, simplified, "UTF-8"},
      {"UTF-8 with BOM", utf8_bom + simplified, simplified, "UTF-8"},
      {"UTF-16LE", encode(simplified, "UTF-16LE"), simplified, "UTF-16LE"},
      {"UTF-16LE with BOM", "\xFF\xFE" + encode(simplified, "UTF-16LE"), simplified, "UTF-16LE"},
      {"UTF-16BE", encode(simplified, "UTF-16BE"), simplified, "UTF-16BE"},
      {"UTF-16BE with BOM", "\xFE\xFF" + encode(simplified, "UTF-16BE"), simplified, "UTF-16BE"},
      {"UTF-16LE traditional", encode(traditional, "UTF-16LE"), traditional, "UTF-16LE"},
      {"UTF-16BE traditional", encode(traditional, "UTF-16BE"), traditional, "UTF-16BE"},
      {"GBK", encode(simplified, "GBK"), simplified, "GB18030"},
      {"GB2312", encode(simplified, "GB2312"), simplified, "GB18030"},
      {"GB18030", encode(beyond_gbk, "GB18030"), beyond_gbk, "GB18030"},
      {"Big5", encode(traditional, "Big5"), traditional, "Big5"},
  };
}

TEST(DecodeText, FindsEveryEncodingOfTheTable) {
  for (encoding_case& test : encoding_cases()) {
    // Only bytes is moved from; the name and expected values of the row are still needed below.
    const decoded_text decoded = decode_text(std::move(test.bytes));
    EXPECT_EQ(decoded.encoding, test.encoding) << test.name;
    EXPECT_EQ(decoded.text, test.text) << test.name;
  }
}

TEST(DecodeText, ReadsOnlyLineEndsAndBlanksAsControlCharacters) {
  // Each of CR LF, CR and LF becomes a single LF, so "\r\r\n" is two line ends: a lone CR and then
  // a pair. A tab becomes a space, and other control characters vanish without leaving one. The
  // literal is split after \x7F because the b that follows is a hex digit and would be read as
  // part of the escape.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"一\r\n二\r三\n\n四", "一\n二\n三\n\n四"},
      {"一\r\r\n二", "一\n\n二"},
      {"第一章\t风起", "第一章 风起"},
      {"a\x01\x08\x0B\x0C\x1B\x7F"
       "b",
       "ab"},
      {"a\u0085\u009Fb", "ab"},              // C1 controls
      {"a\uFFFE\uFFFFb", "ab"},              // not characters, and not allowed in XML
      {"a\u200B\u3000b", "a\u200B\u3000b"},  // kept: the pages trim them
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(decode_text(bytes).text, text) << bytes;
}

TEST(DecodeText, ReplacesEachIllFormedSequenceOnce) {
  // Mostly UTF-8 with a few bad bytes: still read as UTF-8, every bad sequence one U+FFFD.
  const std::string bytes = simplified + "坏\xE4\xB8 字\xFF\xFE尾\xED\xA0\x80。\n" + simplified;
  const decoded_text decoded = decode_text(bytes);
  EXPECT_EQ(decoded.encoding, "UTF-8");
  // The cut-off character \xE4\xB8 is one sequence and gives one U+FFFD. \xFF and \xFE can begin
  // nothing, so each counts alone. \xED\xA0\x80 would encode a surrogate, which UTF-8 forbids, so
  // its three bytes are replaced one by one.
  EXPECT_NE(decoded.text.find("坏\uFFFD 字\uFFFD\uFFFD尾\uFFFD\uFFFD\uFFFD。"), std::string::npos);
}

TEST(DecodeText, ReplacesBadSequencesInLegacyEncodingsWithTheReplacementCharacter) {
  // 0x81 opens a two-byte character in GBK, but 0x20 cannot be its second byte.
  const std::string bytes = encode(simplified, "GBK") + "\x81\x20" + encode(simplified, "GBK");
  const decoded_text decoded = decode_text(bytes);
  EXPECT_EQ(decoded.encoding, "GB18030");
  EXPECT_NE(decoded.text.find("\uFFFD"), std::string::npos);
  // 0x1A is the substitute character that converters may write for bad input; it must not appear
  // in place of U+FFFD.
  EXPECT_EQ(decoded.text.find('\x1A'), std::string::npos);
}

TEST(DecodeText, HandlesEmptyAndTinyFiles) {
  EXPECT_EQ(decode_text("").text, "");
  // A file of nothing but a byte order mark is an empty text, not an error.
  EXPECT_EQ(decode_text("\xEF\xBB\xBF").text, "");
  EXPECT_EQ(decode_text("\xFF\xFE").text, "");
  // The literal is split because A would otherwise be read as a further hex digit of \xFE.
  EXPECT_EQ(decode_text("\xFF\xFE"
                        "A")
                .text,
            "\uFFFD");  // half a code unit
  EXPECT_EQ(decode_text("x").text, "x");
}

// Found by fuzzing: ICU's detector took these bytes for IBM420_ltr, which no ICU converter reads.
TEST(DecodeText, SkipsDetectedEncodingsThatIcuCannotRead) {
  const std::string bytes =
      "\xb2\xc4\xa4\x40\xb3\x3d\x60\x72\x20\x31\x0d\x0a\x54\x65\x78\x74\x2e\x0d\x0a\x43\x68"
      "\x61\x70\xad\xcc\xbb\xa1\xb3\x6f\xad\xd3\xb0\xea\xae\x61\xc1\xd9\xb7\x7c\xb9\x4c\xa8"
      "\xd3\xa1\x43\x0a";
  const decoded_text decoded = decode_text(bytes);
  // The encoding chosen instead is left open; what matters is that decoding goes on to another one
  // and still yields text.
  EXPECT_NE(decoded.encoding, "IBM420_ltr");
  EXPECT_FALSE(decoded.text.empty());
}

// Appends whole copies until size is reached, so the result can be longer than asked but never
// ends inside a character. The text must not be empty, or the loop would not end.
std::string repeated(const std::string& text, std::size_t size) {
  std::string out;
  while (out.size() < size) out += text;
  return out;
}

// Files over a mebibyte in a legacy encoding are converted piece by piece as they are read;
// one byte ahead puts characters, CR LF pairs and a bad sequence across the pieces' edges.
TEST(DecodeText, ReadsALargeFileAsItDecodesTheWholeOfIt) {
  // More than two mebibytes, so a file has to be read in several pieces.
  constexpr std::size_t size = 2'500'000;
  const std::string windows = repeated(encode(beyond_gbk, "GB18030") + "\r\n", size);
  // The last case opens with a mebibyte of plain ASCII, which says nothing about the encoding; the
  // bytes that decide it come only afterwards.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"GBK", "x" + repeated(encode(simplified, "GBK"), size)},
      {"GB18030, CR LF", "x" + windows},
      {"GBK, a bad sequence", "x" + encode(simplified, "GBK") + "\x81\x20" + windows},
      {"Big5", repeated(encode(traditional, "Big5"), size)},
      {"UTF-16LE", repeated(encode(simplified, "UTF-16LE"), size)},
      {"UTF-8", repeated(simplified, size)},
      {"GBK after a mebibyte of ASCII", std::string(1 << 20, 'a') + windows},
  };
  scratch_folder folder;
  for (const auto& [name, bytes] : cases) {
    // Each case overwrites the same file, and the source that read it is gone by the next turn.
    write_file(folder.path() / "book.txt", bytes);
    book_source source(folder.path() / "book.txt", false, std::nullopt, bytes.size());
    const decoded_text read = source.read_text();
    const decoded_text whole = decode_text(bytes);
    EXPECT_EQ(read.encoding, whole.encoding) << name;
    // A plain comparison keeps a failure message to the case's name instead of printing megabytes
    // of text.
    EXPECT_TRUE(read.text == whole.text) << name;
  }
}

TEST(CleanLine, MakesOneLineOfValidText) {
  // The line break and the tab each become a space and the control character disappears; the space
  // left at the end is not trimmed.
  EXPECT_EQ(clean_line("山外\n青山\t\x01"), "山外 青山 ");
  EXPECT_EQ(clean_line("坏\xFF了"), "坏\uFFFD了");
}

}  // namespace
}  // namespace folvanta::ebook
