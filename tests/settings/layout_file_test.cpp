// The layout file: the built-in one, a user's file merged over it, and the problems that stop the
// start.
#include "settings/layout_file.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace folvanta {
namespace {

TEST(LayoutFile, TheBuiltInLayoutReadsAndKeepsTheQuirksInItsExpressions) {
  const site_layout& layout = built_in_layout();
  EXPECT_EQ(layout.addresses_search, "/index.php?keyword={keyword}&page={page}");
  EXPECT_TRUE(layout.home_category_titles.ends_with("[position() < last()]"));
  EXPECT_TRUE(layout.book_size.starts_with("substring("));
  EXPECT_TRUE(layout.book_description.ends_with("[position() >= 3]"));
  EXPECT_EQ(layout.site_page_encoding, text_encoding::utf8);
  EXPECT_TRUE(layout.check_blocked_markers.empty());
  EXPECT_TRUE(built_in_layout_text().starts_with("# Folvanta's layout"));
  // Read as a user's file is, every expression and template of it is tried.
  EXPECT_NO_THROW(read_layout(built_in_layout_text(), "default.toml"));
}

TEST(LayoutFile, AUserFileChangesOnlyTheKeysItNames) {
  const site_layout layout = read_layout(
      "[book]\nsize = 'string(.//span[@class=\"size\"])'\n"
      "[site]\npage_encoding = \"gb18030\"\n"
      "[check]\nblocked_markers = [\"验证\", \"Just a moment\"]\n",
      "mine.toml");
  site_layout expected = built_in_layout();
  expected.book_size = "string(.//span[@class=\"size\"])";
  expected.site_page_encoding = text_encoding::gb18030;
  expected.check_blocked_markers = {"验证", "Just a moment"};
  EXPECT_TRUE(layout == expected);
  EXPECT_FALSE(layout == built_in_layout());
}

TEST(LayoutFile, EachProblemNamesTheFileAndLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"[home]\n\nbooks_list = 'a'", "mine.toml:3: unknown key 'home.books_list'"},
      {"[homepage]\nbooks = 'a'", "mine.toml:1: unknown section 'homepage'"},
      {"[book]\ntitle = 3", "mine.toml:2: book.title must be a string"},
      {"[book]\ntitle = './/h1[@'", "mine.toml:2: book.title: XPath does not compile"},
      {"[book]\ntitle = 'no-such(.)'", "mine.toml:2: book.title: XPath fails"},
      {"[book]\ntitle = 'x:y'", "mine.toml:2: book.title: XPath fails"},
      {"[book]\ntitle = 'count(.//h1)'", "mine.toml:2: book.title: XPath must give texts"},
      {"[home]\nbooks = 'string(.)'", "mine.toml:2: home.books: XPath must select elements"},
      {"[addresses]\nsearch = '/s?q={query}'",
       "mine.toml:2: addresses.search: unknown placeholder '{query}'"},
      {"[addresses]\nhome = '/{page}'",
       "mine.toml:2: addresses.home: unknown placeholder '{page}'"},
      {"[site]\npage_encoding = 'big5'", "mine.toml:2: site.page_encoding: 'big5' is no encoding"},
      {"[check]\nblocked_markers = 'x'", "mine.toml:2: check.blocked_markers must be a list"},
      {"[book\n", "mine.toml:1: "},
      // Addresses that would send requests, and search words, to another host.
      {"[addresses]\nhome = '@attacker.example/'",
       "mine.toml:2: addresses.home: must start with '/'"},
      {"[addresses]\nsearch = '.attacker.example/?q={keyword}'",
       "mine.toml:2: addresses.search: must start with '/'"},
      {"[addresses]\nbook_prefix = ''", "mine.toml:2: addresses.book_prefix: must start with '/'"},
      {"[addresses]\nlisting_page = 'https://attacker.example/{more}'",
       "mine.toml:2: addresses.listing_page: must start with '/' or '{more}'"},
      // An expression that costs the square of a real page's size.
      {"[book]\ntitle = 'string(count(//*[count(//*) > 0]))'",
       "mine.toml:2: book.title: XPath costs too much"},
  };
  for (const auto& [text, problem] : cases) {
    try {
      read_layout(text, "mine.toml");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const layout_error& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with(problem)) << error.what();
    }
  }
}

// A key or table header of more than 64 dotted parts is refused before toml++, which reads each
// part by recursion, sees the text; dots inside strings and comments are no parts.
TEST(LayoutFile, AKeyOfTooManyDottedPartsIsRefusedWithItsLine) {
  const auto dotted = [](int parts) {
    std::string key = "a";
    for (int i = 1; i < parts; ++i) key += ".a";
    return key;
  };
  const std::pair<std::string, std::string> refused[] = {
      {"[book]\n\n" + dotted(40000) + " = 1\n", "mine.toml:3: "},
      {"# x\n[" + dotted(65) + "]\n", "mine.toml:2: "},
      {"x = '''\n\n'''\n[[" + dotted(65) + "]]\n", "mine.toml:4: "},
      {"x = { " + dotted(65) + " = 1 }\n", "mine.toml:1: "},
  };
  for (const auto& [text, where] : refused) {
    try {
      read_layout(text, "mine.toml");
      ADD_FAILURE() << "accepted: " << text.substr(0, 40);
    } catch (const layout_error& error) {
      EXPECT_EQ(error.what(), where + "a key or table header has more than 64 dotted parts");
    }
  }
  // Only the parts count: dots in strings and comments are none, and 64 parts are read.
  const std::string dots(200, '.');
  const std::string fine[] = {
      "[book]\ntitle = '" + dots + "' # " + dots + "\n",
      "[book]\ntitle = \"\"\"\n" + dots + "\"\"\"\n",
      "[" + dotted(64) + "]\n",
  };
  for (const std::string& text : fine) {
    try {
      read_layout(text, "mine.toml");
    } catch (const layout_error& error) {
      EXPECT_EQ(std::string(error.what()).find("dotted"), std::string::npos) << error.what();
    }
  }
}

// An error line carries text from the file: its C1 and bidirectional controls reach no terminal.
TEST(LayoutFile, AnErrorLineIsNeutralised) {
  try {
    read_layout("[home]\n\"x\\u009b2J\\u202e\" = 'a'\n", "mine\u009b.toml");
    ADD_FAILURE() << "accepted";
  } catch (const layout_error& error) {
    EXPECT_EQ(std::string(error.what()), "mine\uFFFD.toml:2: unknown key 'home.x\uFFFD2J\uFFFD'");
  }
}

// Templates that keep to the site are read: a path, and a listing page after the more link.
TEST(LayoutFile, AddressTemplatesOnTheSiteAreRead) {
  EXPECT_NO_THROW(
      read_layout("[addresses]\nhome = '/index.html'\nlisting_page = '{more}?p={page}'\n"
                  "search = '/s/{keyword}/{page}'\nbook_prefix = '/book/'\n",
                  "mine.toml"));
}

}  // namespace
}  // namespace folvanta
