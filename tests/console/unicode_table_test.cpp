// Everything the program asks ICU, as one table: digit values of typed numbers, the repair of
// ill-formed UTF-8, character categories (what the list form escapes) and IDNA (hosts of links);
// then the file names a server sends in GB18030. The Linux tests run it against the system's ICU;
// the Windows tests run it under Wine against the ICU built for Windows, so both builds give the
// same answers.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console/text.h"
#include "download/file_name.h"
#include "site/web_address.h"
#include "text/list_form.h"
#include "text/unicode.h"

namespace folvanta {
namespace {

struct unicode_case {
  const char* name;
  std::string text;     // typed, or on a page
  std::int64_t number;  // be_int(text)
  std::string listed;   // list_form({text})
  std::string address;  // https://TEXT.example/ as a link resolves; empty when refused
};

// clang-format off
const unicode_case unicode_cases[] = {
    {"full-width digits", "１２", 12, "['１２']", "https://12.example/"},
    {"Arabic-Indic digit, right to left", "٣", 3, "['٣']", ""},
    {"Devanagari digit", "३", 3, "['३']", "https://xn--g4b.example/"},
    {"mathematical bold digit, outside the BMP", "𝟏", 1, "['𝟏']", "https://1.example/"},
    {"Kawi digit (Unicode 15)", "\U00011F51", 1, "['\U00011F51']", "https://xn--463d.example/"},
    {"superscript two: a number, no digit", "²", -1, "['²']", "https://2.example/"},
    {"circled one", "①", -1, "['①']", "https://1.example/"},
    {"Chinese numeral", "三", -1, "['三']", "https://xn--ehq.example/"},
    {"Chinese", "中文", -1, "['中文']", "https://xn--fiq228c.example/"},
    {"sharp s, nontransitional", "faß", -1, "['faß']", "https://xn--fa-hia.example/"},
    {"final sigma, nontransitional", "ς", -1, "['ς']", "https://xn--3xa.example/"},
    {"upper case with umlaut", "BÜCHER", -1, "['BÜCHER']", "https://xn--bcher-kva.example/"},
    {"full-width letter", "Ａ", -1, "['Ａ']", "https://a.example/"},
    {"zero width joiner out of context", "a\u200Db", -1, "['a\\u200db']", ""},
    {"zero width non-joiner out of context", "a\u200Cb", -1, "['a\\u200cb']", ""},
    {"soft hyphen: a format character, ignored in hosts", "a\u00ADb", -1, "['a\\xadb']",
     "https://ab.example/"},
    {"zero width space", "\u200B", -1, "['\\u200b']", "https://.example/"},
    {"bidi isolate", "\u2066", -1, "['\\u2066']", ""},
    {"Arabic letter mark", "\u061C", -1, "['\\u061c']", ""},
    {"tag digit one", "\U000E0031", -1, "['\\U000e0031']", ""},
    {"private use", "\uE000", -1, "['\\ue000']", ""},
    {"unassigned", "\u0378", -1, "['\\u0378']", ""},
    {"ideographic space", "\u3000", -1, "['\\u3000']", ""},
    {"C1 control", "\u0085", -1, "['\\x85']", ""},
    {"emoji", "😀", -1, "['😀']", "https://xn--e28h.example/"},
    {"emoji new in Unicode 15", "\U0001FAE8", -1, "['\U0001FAE8']", "https://xn--929h.example/"},
    {"a byte that is no UTF-8", "\xFF", -1, "['\uFFFD']", ""},
    {"an overlong NUL", "\xC0\x80", -1, "['\uFFFD\uFFFD']", ""},
    {"a punycode label that decodes to nothing valid", "xn--a", -1, "['xn--a']", ""},
};
// clang-format on

TEST(UnicodeTable, DigitsRepairCategoriesAndIdnaAsIcuGivesThem) {
  for (const unicode_case& c : unicode_cases) {
    EXPECT_EQ(be_int(c.text), c.number) << c.name;
    EXPECT_EQ(list_form({c.text}), c.listed) << c.name;
    EXPECT_EQ(parse_web_address("https://" + c.text + ".example/").value_or(""), c.address)
        << c.name;
  }
}

struct name_case {
  const char* name;
  std::string header;  // Content-Disposition
  std::string file_name;
};

const name_case name_cases[] = {
    {"UTF-8 as it is", "attachment; filename=\"书.txt\"", "书.txt"},
    {"GBK bytes", "attachment; filename=\"\xCA\xE9.txt\"", "书.txt"},
    {"a four-byte GB18030 sequence", "attachment; filename=\"\x95\x32\x82\x36\xCA\xE9.txt\"",
     "𠀀书.txt"},
};

TEST(UnicodeTable, FileNamesInGb18030AsIcuReadsThem) {
  for (const name_case& c : name_cases) {
    EXPECT_EQ(name_from_content_disposition(c.header), c.file_name) << c.name;
  }
}

}  // namespace
}  // namespace folvanta
