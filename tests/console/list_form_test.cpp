/*
 * Checks list_form against Python's way of showing a list of strings.
 */
#include "text/list_form.h"

#include <gtest/gtest.h>

namespace folvanta {
namespace {

struct list_form_case {
  std::vector<std::string> pieces;
  std::string expected;
};

TEST(ListForm, WritesPiecesAsAPythonListWouldShowThem) {
  // Quotes are single unless a piece holds a single quote and no double one; with both, the single
  // one is escaped. Controls and unusual spaces become escapes, and an ill-formed byte shows as
  // U+FFFD.
  const list_form_case cases[] = {
      {{"A"}, "['A']"},
      {{"A", "B"}, "['A', 'B']"},
      {{}, "[]"},
      {{" TXT下载 "}, "[' TXT下载 ']"},
      {{""}, "['']"},
      {{"it's"}, R"(["it's"])"},
      {{"say \"hi\""}, R"(['say "hi"'])"},
      {{"both ' and \""}, R"(['both \' and "'])"},
      {{"back\\slash"}, R"(['back\\slash'])"},
      {{"a\nb\tc\rd"}, R"(['a\nb\tc\rd'])"},
      {{"\x1b[2J"}, R"(['\x1b[2J'])"},
      {{"\u009B1m"}, R"(['\x9b1m'])"},
      {{"\u3000全集\u00A0"}, R"(['\u3000全集\xa0'])"},
      {{"\u200B"}, R"(['\u200b'])"},
      {{"\xFF"}, "['\uFFFD']"},
  };
  for (const auto& c : cases) EXPECT_EQ(list_form(c.pieces), c.expected);
}

}  // namespace
}  // namespace folvanta
