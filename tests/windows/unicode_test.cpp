/*
 * Checks the conversions between UTF-8 and UTF-16 against one table of paired texts, running each
 * pair in both directions.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/windows_console.h"

namespace folvanta::platform {
namespace {

struct same_text {
  const char* name;
  std::string utf8;
  std::wstring utf16;
};

// The row with a NUL gives its lengths, 1 + 1 + 3 = 5 bytes and 3 units, because a string built
// from the bare literal would end at the NUL.
const same_text texts[] = {
    {"empty", "", L""},
    {"ASCII", "b 12", L"b 12"},
    {"Chinese", "第一章 天下", L"\u7B2C\u4E00\u7AE0 \u5929\u4E0B"},
    {"outside the BMP (4 bytes, a surrogate pair)", "𠀀书", L"\xD840\xDC00\u4E66"},
    {"an embedded NUL", std::string("a\0中", 5), std::wstring(L"a\0\u4E2D", 3)},
};

TEST(Utf8Utf16, ConvertsBothWays) {
  for (const same_text& text : texts) {
    EXPECT_EQ(utf8_to_utf16(text.utf8), text.utf16) << text.name;
    EXPECT_EQ(utf16_to_utf8(text.utf16), text.utf8) << text.name;
  }
}

}  // namespace
}  // namespace folvanta::platform
