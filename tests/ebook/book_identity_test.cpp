/*
 * Checks the values that a book's metadata takes from its text and from a time: a repeatable
 * identifier, a language tag and a UTC timestamp.
 */
#include "ebook/book_identity.h"

#include <regex>

#include <gtest/gtest.h>

namespace folvanta::ebook {
namespace {

TEST(TextIdentifier, IsAVersion5UuidThatDependsOnTheTextAlone) {
  const std::string first = text_identifier("第一章 风起\n正文。\n");
  EXPECT_TRUE(std::regex_match(
      first, std::regex("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                        "[0-9a-f]{12}")))
      << first;
  EXPECT_EQ(text_identifier("第一章 风起\n正文。\n"), first);
  // One changed punctuation mark is enough for another identifier.
  EXPECT_NE(text_identifier("第一章 风起\n正文！\n"), first);
  EXPECT_NE(text_identifier(""), first);
}

TEST(ChineseLanguageTag, FollowsTheScriptThatDominates) {
  EXPECT_EQ(chinese_language_tag("他们说这个时候还会来。"), "zh-Hans");
  EXPECT_EQ(chinese_language_tag("他們說這個時候還會來。"), "zh-Hant");
  // A traditional quotation in a simplified book.
  EXPECT_EQ(chinese_language_tag("他们说这个时候还会来，书上写着“這個”。"), "zh-Hans");
  // With no Chinese characters to count, the tag falls back to zh-Hans.
  EXPECT_EQ(chinese_language_tag("Chapter 1"), "zh-Hans");
}

TEST(ModifiedTimestamp, IsUtcToTheSecond) {
  EXPECT_EQ(modified_timestamp(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(modified_timestamp(1714564800), "2024-05-01T12:00:00Z");
}

}  // namespace
}  // namespace folvanta::ebook
