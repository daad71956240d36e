// Web addresses as a browser reads them: the URL Standard's rules, and links as real pages write
// them, resolved against the page they stand on.
#include "site/web_address.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace folvanta {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view page = "https://www.example.test/book/12345/678.html?from=list";
constexpr std::string_view no_base = "";
constexpr std::optional<std::string_view> refused = std::nullopt;

struct address_case {
  std::string_view base;  // no_base: the input is read as an absolute address
  std::string_view input;
  std::optional<std::string_view> expected;
};

// clang-format off
const address_case address_cases[] = {
    // Stray blanks, line breaks and tabs, as templates leave them in href values.
    {page, " /book/12345/679.html", "https://www.example.test/book/12345/679.html"},
    {page, "679.html ", "https://www.example.test/book/12345/679.html"},
    {page, "\n679.html\n", "https://www.example.test/book/12345/679.html"},
    {page, "\r\n\t/book/12345/679.html \r\n", "https://www.example.test/book/12345/679.html"},
    {page, "/book/12345/\n679.html", "https://www.example.test/book/12345/679.html"},
    {page, "67\t9.ht\rml", "https://www.example.test/book/12345/679.html"},
    {page, "\x01\x1b 679.html\x1f", "https://www.example.test/book/12345/679.html"},
    {page, "679.html\x7f", "https://www.example.test/book/12345/679.html%7F"},
    {page, "679 .html", "https://www.example.test/book/12345/679%20.html"},
    {no_base, "  https://www.example.test/a b.txt  ", "https://www.example.test/a%20b.txt"},
    {no_base, "https://www.exam\nple.test/\r\nb.txt", "https://www.example.test/b.txt"},
    // The page itself, its query and its fragments.
    {page, "", "https://www.example.test/book/12345/678.html?from=list"},
    {page, " \n", "https://www.example.test/book/12345/678.html?from=list"},
    {page, "?", "https://www.example.test/book/12345/678.html?"},
    {page, "#", "https://www.example.test/book/12345/678.html?from=list#"},
    {page, "?page=2", "https://www.example.test/book/12345/678.html?page=2"},
    {page, "#comments", "https://www.example.test/book/12345/678.html?from=list#comments"},
    {"https://www.example.test/a.html#top", "", "https://www.example.test/a.html"},
    {"https://www.example.test/a.html#top", "#end", "https://www.example.test/a.html#end"},
    // Backslashes are slashes in http and https addresses.
    {page, "\\book\\12345\\679.html", "https://www.example.test/book/12345/679.html"},
    {page, "..\\12346\\1.html", "https://www.example.test/book/12346/1.html"},
    {page, "\\\\mirror.example.test\\a.txt", "https://mirror.example.test/a.txt"},
    {no_base, "https:\\\\mirror.example.test\\files\\a.txt", "https://mirror.example.test/files/a.txt"},
    // Dot segments, also percent-encoded.
    {page, "../12346/./1.html", "https://www.example.test/book/12346/1.html"},
    {page, "../../../../x.html", "https://www.example.test/x.html"},
    {page, "%2e%2E/x.html", "https://www.example.test/book/x.html"},
    {page, ".%2e/%2e/x.html", "https://www.example.test/book/x.html"},
    {page, "a/..", "https://www.example.test/book/12345/"},
    {page, ".", "https://www.example.test/book/12345/"},
    {no_base, "https://www.example.test/a/b/../../c/./d", "https://www.example.test/c/d"},
    {no_base, "https://www.example.test/a/..b/.c", "https://www.example.test/a/..b/.c"},
    {no_base, "https://www.example.test//a//b", "https://www.example.test//a//b"},
    // Chinese paths, queries and fragments: UTF-8, percent-encoded with upper-case hex.
    {page, "/书/第1章.txt", "https://www.example.test/%E4%B9%A6/%E7%AC%AC1%E7%AB%A0.txt"},
    {page, "?keyword=斗破 苍穹", "https://www.example.test/book/12345/678.html?keyword=%E6%96%97%E7%A0%B4%20%E8%8B%8D%E7%A9%B9"},
    {page, "#第一章", "https://www.example.test/book/12345/678.html?from=list#%E7%AC%AC%E4%B8%80%E7%AB%A0"},
    {no_base, "https://www.example.test/下载/全集 1.txt", "https://www.example.test/%E4%B8%8B%E8%BD%BD/%E5%85%A8%E9%9B%86%201.txt"},
    {no_base, "https://www.example.test/\u202Etxt.exe", "https://www.example.test/%E2%80%AEtxt.exe"},
    {no_base, "https://www.example.test/\xFF.txt", "https://www.example.test/%EF%BF%BD.txt"},
    {no_base, "https://www.example.test/a\0b"sv, "https://www.example.test/a%00b"},
    // Each part has its own set of characters to encode; escapes already there stay as written.
    {no_base, "https://h.test/a b\"c<d>e`f{g}h^i|j'k$l", "https://h.test/a%20b%22c%3Cd%3Ee%60f%7Bg%7Dh%5Ei|j'k$l"},
    {no_base, "https://h.test/?a='1' \"2\" <3> `4` {5} |6| ^7^ \\8", "https://h.test/?a=%271%27%20%222%22%20%3C3%3E%20`4`%20{5}%20|6|%20^7^%20\\8"},
    {no_base, "https://h.test/#a b\"c<d>e`f{g}h#i", "https://h.test/#a%20b%22c%3Cd%3Ee%60f{g}h#i"},
    {no_base, "https://h.test/a%2fb%zz%e4?%7e#%", "https://h.test/a%2fb%zz%e4?%7e#%"},
    {no_base, "https://user name:pa:ss@h.test/", "https://user%20name:pa%3Ass@h.test/"},
    {no_base, "https://a@b@h.test/", "https://a%40b@h.test/"},
    {no_base, "https://:@h.test/", "https://h.test/"},
    // Hosts: lower case, IDNA, default ports, port range.
    {no_base, "HTTPS://WWW.Example.TEST/A.html", "https://www.example.test/A.html"},
    {no_base, "https://www.example.test:443/a", "https://www.example.test/a"},
    {no_base, "http://www.example.test:80/a", "http://www.example.test/a"},
    {no_base, "https://www.example.test:80/a", "https://www.example.test:80/a"},
    {no_base, "http://www.example.test:443", "http://www.example.test:443/"},
    {no_base, "https://www.example.test:/a", "https://www.example.test/a"},
    {no_base, "https://www.example.test:0065535", "https://www.example.test:65535/"},
    {no_base, "https://www.example.test:65536/", refused},
    {no_base, "https://www.example.test:8o/", refused},
    {no_base, "https://www.example.test:-1/", refused},
    {no_base, "http://你好你好", "http://xn--6qqa088eba/"},
    {no_base, "https://小说.example.test/书", "https://xn--yeto82i.example.test/%E4%B9%A6"},
    {no_base, "https://ＥＸＡＭＰＬＥ。ｔｅｓｔ/", "https://example.test/"},
    {no_base, "https://faß.example/", "https://xn--fa-hia.example/"},
    {no_base, "https://exa%6Dple.test/", "https://example.test/"},
    {no_base, "https://XN--6QQA088EBA/", "https://xn--6qqa088eba/"},
    {no_base, "https://xn--a.example/", refused},
    {no_base, "https://a\u200Db.example/", refused},
    {no_base, "https://\u05D0a.example/", refused},
    // IPv4 in all its number forms; out of range is refused.
    {no_base, "http://192.168.0.1/", "http://192.168.0.1/"},
    {no_base, "http://0xC0.0250.1/", "http://192.168.0.1/"},
    {no_base, "http://3232235521/", "http://192.168.0.1/"},
    {no_base, "http://127.1", "http://127.0.0.1/"},
    {no_base, "http://192.168.0.1./", "http://192.168.0.1/"},
    {no_base, "http://0x/", "http://0.0.0.0/"},
    {no_base, "http://256.256.256.256/", refused},
    {no_base, "http://1.2.3.256/", refused},
    {no_base, "http://4294967296/", refused},
    {no_base, "http://1.2.3.4.5/", refused},
    {no_base, "http://1.2.3.09/", refused},
    {no_base, "http://example.123/", refused},
    {no_base, "http://256.example/", "http://256.example/"},
    // IPv6, written back in its shortest form.
    {no_base, "http://[2001:DB8:0:0:0:0:0:1]/", "http://[2001:db8::1]/"},
    {no_base, "http://[::FFFF:192.168.0.1]:8080/", "http://[::ffff:c0a8:1]:8080/"},
    {no_base, "http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
    {no_base, "http://[0:0:0:0:0:0:0:0]/", "http://[::]/"},
    {no_base, "http://[1:2:3:4:5:6:7:8]:80/", "http://[1:2:3:4:5:6:7:8]/"},
    {no_base, "http://[::1", refused},
    {no_base, "http://[1::2::3]/", refused},
    {no_base, "http://[1:2:3:4:5:6:7:8:9]/", refused},
    {no_base, "http://[::1.2.3]/", refused},
    {no_base, "http://[::1]x/", refused},
    // Forbidden host and domain code points, written or percent-encoded; hosts that are missing.
    {no_base, "https://exa mple.test/", refused},
    {no_base, "https://a<b.test/", refused},
    {no_base, "https://a^b.test/", refused},
    {no_base, "https://a|b.test/", refused},
    {no_base, "https://a%25b.test/", refused},
    {no_base, "https://a%20b.test/", refused},
    {no_base, "https://a%2Fb.test/", refused},
    {no_base, "https://a%00b.test/", refused},
    {no_base, "https://%ff.test/", refused},
    {no_base, "https://\u202E.test/", refused},
    {no_base, "https://\uFDFA/", refused},  // maps to 18 letters and blanks
    {no_base, "https://user@/a", refused},
    {no_base, "https://:443/a", refused},
    {no_base, "https://?a", refused},
    {no_base, "https:", refused},
    // Relative forms: scheme-relative, same scheme without slashes, no base at all.
    {page, "//mirror.example.test/a.txt", "https://mirror.example.test/a.txt"},
    {page, "///mirror.example.test/a.txt", "https://mirror.example.test/a.txt"},
    {page, "https:679.html", "https://www.example.test/book/12345/679.html"},
    {page, "https:/files/a.txt", "https://www.example.test/files/a.txt"},
    {page, "http:679.html", "http://679.html/"},
    {"http://www.example.test/a/b", "http:foo.com", "http://www.example.test/a/foo.com"},
    {"https://www.example.test", "a.html", "https://www.example.test/a.html"},
    {"https://u:p@www.example.test:8443/a/b", "c", "https://u:p@www.example.test:8443/a/c"},
    {"https://[::1]:8443/a/b", "../c", "https://[::1]:8443/c"},
    {"ftp://www.example.test/a/", "b.txt", refused},
    {"not an address", "https://www.example.test/", "https://www.example.test/"},
    {no_base, "679.html", refused},
    {no_base, "/book/679.html", refused},
    // Anything that is not an http or https address.
    {page, "javascript:void(0)", refused},
    {page, "  JavaScript:alert(1)", refused},
    {page, "java\nscript:alert(1)", refused},
    {page, "mailto:a@example.test", refused},
    {page, "ftp://mirror.example.test/a.txt", refused},
    {page, "file:///C:/books/a.txt", refused},
    {page, "data:text/plain,x", refused},
    {page, "ws://www.example.test/", refused},
    {page, "thunder://QUFodHRwOi8vZXhhbXBsZS50ZXN0L2EudHh0Wlo=", refused},
    {page, "ed2k://|file|a.txt|1024|0123456789ABCDEF0123456789ABCDEF|/", refused},
    {page, "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", refused},
    {page, "C:\\books\\a.txt", refused},
    {page, "httpx://www.example.test/", refused},
};
// clang-format on

TEST(WebAddress, ParsesAndSerialisesAsTheUrlStandardDoes) {
  for (const auto& [base, input, expected] : address_cases) {
    const std::optional<std::string> got =
        base.empty() ? parse_web_address(input) : parse_web_address(input, base);
    EXPECT_EQ(got, expected) << "base: " << base << "\ninput: " << input;
    // A browser reads its own serialisation back unchanged.
    if (got) {
      EXPECT_EQ(parse_web_address(*got), got) << input;
    }
  }
}

// Each link costs at most a fixed amount to read, whatever a page holds.
TEST(WebAddress, RefusesOverlongLinksAndHostNames) {
  const std::string page = "https://www.example.test/books/1.html";
  const std::string start = "https://www.example.test/";
  const std::string longest = start + std::string(longest_web_address - start.size(), 'a');
  EXPECT_EQ(parse_web_address(longest), longest);
  EXPECT_EQ(parse_web_address(longest + "a"), std::nullopt);
  // A path of the longest length, and one a byte over it.
  std::string path(longest_web_address, 'a');
  path.front() = '/';
  EXPECT_EQ(parse_web_address(path, page), "https://www.example.test" + path);
  EXPECT_EQ(parse_web_address(path + "a", page), std::nullopt);
  // Blanks a browser would trim count too: the limit is on what the page holds.
  EXPECT_EQ(parse_web_address(std::string(longest_web_address, ' ') + start), std::nullopt);
  // A base that long is no base.
  EXPECT_EQ(parse_web_address("a.txt", longest + "a"), std::nullopt);
  EXPECT_EQ(parse_web_address(start + "a.txt", longest + "a"), start + "a.txt");

  std::string labels;  // "a.a.…", 253 bytes
  while (labels.size() < longest_host_name) labels += labels.empty() ? "a" : ".a";
  ASSERT_EQ(labels.size(), longest_host_name);
  const struct {
    std::string host;
    std::optional<std::string> serialised;
  } hosts[] = {
      {labels, labels},
      {labels + ".", labels + "."},  // a final dot is no part of the name's length
      {labels + "a", std::nullopt},
      {labels + "a.", std::nullopt},
      {std::string(longest_host_name - 1, 'a') + "%41", std::string(longest_host_name, 'a')},
      {std::string(longest_host_name, 'a') + "%41", std::nullopt},  // counted once decoded
      {[] {
         std::string chinese;
         while (chinese.size() + 4 <= longest_host_name) chinese += "中.";
         return chinese;
       }() +
           "中",
       std::nullopt},
  };
  for (const auto& [host, serialised] : hosts) {
    const std::optional<std::string> got = parse_web_address("https://" + host + "/");
    EXPECT_EQ(got, serialised ? std::optional("https://" + *serialised + "/") : std::nullopt)
        << host.size() << " bytes: " << host;
  }
}

TEST(WebAddress, ForTheHandOffEncodesWhatRfc3986Forbids) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://h.test/a/b.txt?x=1&y=$2#top", "https://h.test/a/b.txt?x=1&y=$2#top"},
      {"https://h.test/a|b^c`d'e!f*g(h)i;j=k,l+m:n@o~p",
       "https://h.test/a%7Cb%5Ec%60d'e!f*g(h)i;j=k,l+m:n@o~p"},
      {"https://h.test/?q=`{}|^\\[]'/?", "https://h.test/?q=%60%7B%7D%7C%5E%5C%5B%5D'/?"},
      {"https://h.test/#f#g|h", "https://h.test/#f%23g%7Ch"},
      {"https://h.test/a%20b%zz%", "https://h.test/a%20b%25zz%25"},
      {"https://h.test/a b\"<>\u202E书", "https://h.test/a%20b%22%3C%3E%E2%80%AE%E4%B9%A6"},
      {"https://u%20:p@[::1]:8443/", "https://u%20:p@[::1]:8443/"},
      {"http://!\"$&'()*+,-.;=_`{}~/", "http://!%22$&'()*+,-.;=_%60%7B%7D~/"},
  };
  for (const auto& [address, expected] : cases) {
    EXPECT_EQ(to_rfc3986(address), expected) << address;
    EXPECT_EQ(to_rfc3986(expected), expected) << address;
  }
}

}  // namespace
}  // namespace folvanta
