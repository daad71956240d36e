#include "console/text.h"
#include "text/unicode.h"

#include <gtest/gtest.h>

namespace folvanta {
namespace {

struct be_int_case {
  const char* typed;
  std::int64_t expected;
};

TEST(BeInt, ReadsWholeNumbersAndRejectsEverythingElse) {
  const be_int_case cases[] = {
      {"3", 3},
      {" 3 ", 3},
      {"+1", 1},
      {"-0", 0},
      {"007", 7},
      {"1_0", 10},
      {"\uFF11\uFF12", 12},  // full-width digits
      {"\u30001\u3000", 1},  // ideographic spaces around
      {"\u00A01\t\r\n", 1},  // no-break space, tab, carriage return, line feed
      {"\u0661\u0662", 12},  // Arabic-Indic digits
      {"1\uFF12", 12},       // scripts mixed in one number
      {"-1", -1},
      {"-5", -5},
      {"", -1},
      {"   ", -1},
      {"3a", -1},
      {"3.0", -1},
      {"- 3", -1},
      {"1__0", -1},
      {"_1", -1},
      {"1_", -1},
      {"0x10", -1},
      {"\u4E09", -1},   // Chinese numeral three
      {"\u00B2", -1},   // superscript two
      {"\u2460", -1},   // circled digit one
      {"\uFF0B1", -1},  // full-width plus sign
      {"+-1", -1},
      {"1 2", -1},
      {"\x1C"
       "1",
       -1},  // information separators are no white space here
      {"1\x1F", -1},
      {"9223372036854775807", 9223372036854775807},
      {"9223372036854775808", -1},  // beyond 64 bits never selects anything
      {"-9223372036854775808", INT64_MIN},
      {"00000000000000000000000000000000000042", 42},
      {"1\xFF", -1},  // ill-formed UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(be_int(c.typed), c.expected) << '"' << c.typed << '"';
}

TEST(BeInt, AThousandDigitsGiveMinusOne) {
  EXPECT_EQ(be_int(std::string(1000, '9')), -1);
}

TEST(Strip, RemovesTheStrippingSetAtBothEndsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"  abc  ", "abc"},
      {"\u3000\u3000书名\u3000", "书名"},
      {"\u00A0a b\u00A0", "a b"},
      {"\x1C\x1Dx\x1E\x1F", "x"},
      {"\u2028\u2029\u202F\u205F\u1680\u0085x\u200A\u2000", "x"},
      {"a\u3000b", "a\u3000b"},
      {" \t\n\v\f\r ", ""},
      {"", ""},
      {"\u200Bx", "\u200Bx"},  // zero-width space is not in the set
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(strip(text), expected) << text;
}

TEST(Neutralise, ReplacesTerminalControlsButKeepsTabAndLineFeed) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain 中文\ttab\nline", "plain 中文\ttab\nline"},
      {"\x1b[2Jtitle", "\uFFFD[2Jtitle"},
      {"a\u009B31mb", "a\uFFFD31mb"},                // one-character CSI
      {"\x1b]0;owned\x07", "\uFFFD]0;owned\uFFFD"},  // OSC title
      {"x\ry\bz\x7f", "x\uFFFDy\uFFFDz\uFFFD"},
      {"bad \xC3 byte", "bad \uFFFD byte"},
      {"\xE6\x96", "\uFFFD"},                    // truncated sequence, one maximal subpart
      {"abc\u202Etxt.exe", "abc\uFFFDtxt.exe"},  // right-to-left override
      {"\u202A\u202B\u202C\u202D", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"x\u2066y\u2067z\u2068w\u2069", "x\uFFFDy\uFFFDz\uFFFDw\uFFFD"},  // isolates
      {"\u061C\u200E\u200F", "\uFFFD\uFFFD\uFFFD"},                      // marks
      {"家\u200D人\u200C书", "家\u200D人\u200C书"},                      // joiners stay
      {"\u200B书名\uFEFF", "\u200B书名\uFEFF"},  // invisible, but reordering nothing
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(neutralise(text), expected);
  EXPECT_EQ(neutralise(std::string("a\0b", 3)), "a\uFFFDb");
}

TEST(ToValidUtf8, ReplacesEachMaximalIllFormedSubpart) {
  EXPECT_EQ(to_valid_utf8("ok 中"), "ok 中");
  EXPECT_EQ(to_valid_utf8("a\x80\x80z"), "a\uFFFD\uFFFDz");
  EXPECT_EQ(to_valid_utf8("\xF0\x9F\x98"), "\uFFFD");
  EXPECT_EQ(to_valid_utf8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // a surrogate is ill-formed
}

TEST(IsValidUtf8, FindsAnIllFormedSequenceWhereverItFallsAmongAsciiWords) {
  const std::string ascii = "0123456789abcdef";  // two whole words of eight bytes
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {ascii, true},
      {ascii + "\xE4\xB9\xA6" + ascii + "\xF0\x9F\x98\x80", true},
      {"1234567\xE4\xB9\xA6" + ascii, true},  // a sequence across two words
      {ascii + "\xE4\xB9", false},            // cut short at the end
      {"1234567\xE4\xB9" + ascii, false},     // cut short by ASCII
      {ascii + "\xB9" + ascii, false},        // a lone continuation byte
      {ascii + "\xC0\xAF", false},            // overlong
      {ascii + "\xED\xA0\x80", false},        // a surrogate
      {ascii + "\xF4\x90\x80\x80", false},    // past U+10FFFF
      {"\xE4\xB9\xA6\xE4\xB9\xA6\xE4\xB9\xA6\xFF", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace folvanta
