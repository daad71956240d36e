// The live site: what it reads out of each page, the addresses it asks for, and why a page gives
// nothing. Each operation runs over the one page client against a real HTTPS server.
#include <functional>

#include <gtest/gtest.h>

#include "model/live_site.h"
#include "settings/layout_file.h"
#include "support/https_fixture.h"

namespace folvanta::testing {
namespace {

using books = std::vector<std::pair<std::string, std::string>>;  // title, link

// Turns books into plain pairs that EXPECT_EQ can compare and print, in page order, so a test
// checks order as well as content.
books pairs_of(const std::vector<listed_book>& listed) {
  books pairs;
  for (const listed_book& book : listed) pairs.emplace_back(book.title, book.link);
  return pairs;
}

// The client needs the fixture's own CA certificates beside its origin, so that it can verify the
// test server.
site_settings settings_for(const https_fixture& server) {
  site_settings settings;
  settings.origin = server.origin();
  settings.ca_certificates = server.ca_certificates();
  return settings;
}

class LiveSite : public ::testing::Test {
 protected:
  // The order of these members matters. They are built top to bottom: client reads the server's
  // origin and certificates, and site is given client. They are destroyed in reverse, so the
  // server outlasts the objects that use it.
  https_fixture server;
  site_client client{settings_for(server)};
  live_site site{client, built_in_layout()};
};

// Category titles come from one query and blocks from another: the last title is never listed,
// and titles are matched to blocks by position alone.
const std::string home_page = R"(<html><body><div class="wrap">
<div class="mlist c1"><div class="title"><strong>玄幻</strong>
  <a href="https://example.org/sort/xuanhuan">更多</a><a href="/second">又一个</a></div>
  <div class="box"><ul>
    <li><a href="/post/1.html">斗破苍穹</a></li>
    <li><a href="/post/2.html"><b>武</b>动乾坤</a></li>
    <li><a>没有地址</a></li>
    <li><a href="/post/3.html"><img src="cover.jpg"></a></li>
    <li><a href="https://example.org/post/4.html">  前后空格 </a></li>
  </ul></div></div>
<div class="mlist"><div class="title"><strong>最新</strong><a href="map.html">更多</a></div>
  <div class="box"><ul><li><a href="/post/5.html">五</a></li></ul></div></div>
<div class="mlist"><div class="title"><strong>斜杠</strong><a href="/map.html">更多</a></div></div>
<div class="mlist"><div class="title"><strong>大写</strong><a href="MAP.html">更多</a></div></div>
<div class="mlist"><div class="title"><strong>空格</strong><a href="map.html ">更多</a></div></div>
<div class="mlist"><div class="title"><strong>没有更多链接</strong></div></div>
<div class="links"><div class="title"><strong>友情链接</strong></div></div>
<div class="links"><div class="title"><strong>最后</strong></div></div>
</div></body></html>)";

struct category_case {
  std::string title;
  books listed;
  std::vector<std::string> more_links;
  bool more_is_latest;
};

// The page has eight titles and six mlist blocks. Dropping the last title leaves seven categories;
// the seventh, at index 6, has no block at its position and so gets no books or links. An anchor
// without href gives no book, while one that holds only an image gives a book with an empty title.
TEST_F(LiveSite, CategoriesOfTheHomePage) {
  server.serve_page("/", home_page);
  const category_case expected[] = {
      {"玄幻",
       {{"斗破苍穹", "/post/1.html"},
        {"武动乾坤", "/post/2.html"},  // titled by all its text
        {"", "/post/3.html"},
        {"  前后空格 ", "https://example.org/post/4.html"}},
       {"https://example.org/sort/xuanhuan", "/second"},
       false},
      {"最新", {{"五", "/post/5.html"}}, {"map.html"}, true},
      {"斜杠", {}, {"/map.html"}, false},  // only exactly "map.html" is the latest list
      {"大写", {}, {"MAP.html"}, false},
      {"空格", {}, {"map.html "}, false},
      {"没有更多链接", {}, {}, false},
      {"友情链接", {}, {}, false},  // past the last block
  };
  const fetched<std::vector<category>> read = site.categories();
  ASSERT_TRUE(read);
  // Stops the test on a different count, because the loop indexes expected with positions from
  // read.
  ASSERT_EQ(read->size(), std::size(expected));
  for (std::size_t i = 0; i < read->size(); ++i) {
    const category& got = (*read)[i];
    EXPECT_EQ(got.title, expected[i].title) << i;
    EXPECT_EQ(pairs_of(got.books), expected[i].listed) << i;
    EXPECT_EQ(got.more_links, expected[i].more_links) << i;
    EXPECT_EQ(got.more_is_latest, expected[i].more_is_latest) << i;
  }
}

// The last title is never listed, so a single title leaves none. An empty body also counts as a
// page that was read, with no categories, where an empty listing page is a failure.
TEST_F(LiveSite, AHomePageWithOneTitleOrNoneHasNoCategories) {
  for (const char* page :
       {"", "<p>other</p>",
        R"(<div class="wrap"><div class="title"><strong>一</strong></div></div>)"}) {
    server.serve_page("/", page);
    const fetched<std::vector<category>> read = site.categories();
    ASSERT_TRUE(read) << page;
    EXPECT_TRUE(read->empty()) << page;
  }
}

// Seven pieces in the information paragraph: the size behind a 9-character label, a piece shown
// nowhere, a bare line break, ideographic spaces, a sentence wrapped in white space, blanks, and a
// second sentence.
const std::string book_page = R"(<html><body>
<h1>  斗破<small>作者 天蚕</small>苍穹 </h1>
<div id="content"><div>导航</div><div><p>简介</p><p>文件大小文件大小：12.5 MB<br/>不显示的作者行<br/>
<br/>　　<br/>　　第一句。
<br/>   <br/>第二句</p></div></div>
<div class="pagefujian"><div class="down_2"><a title="点击下载" href="/download/1.html">下载</a>
<a title="点击下载" href="/download/2.html">又一个</a><a href="/download/3.html">没有标题</a>
</div></div></body></html>)";

struct book_case {
  const char* name;
  std::string page;
  std::string title;
  std::string size;
  std::vector<std::string> description;
  std::vector<std::string> download_links;
};

// The size is what follows the first nine characters of the first piece. In the fourth case two
// ideographic spaces and the seven characters of 小说文件大小： make nine, and the rest is kept with its
// spaces and line break; nine bytes would have cut only three characters, each taking three bytes
// in UTF-8. The piece 大小：1 has four characters, so its size is empty. The title joins the h1's own
// text without that of the small element, and the second piece is never part of the description.
TEST_F(LiveSite, BookDetail) {
  const book_case cases[] = {
      {"a whole page",
       book_page,
       "斗破苍穹",
       "12.5 MB",
       {"第一句。", "第二句"},
       {"/download/1.html", "/download/2.html"}},
      {"no information, no h1", "<p>nothing</p>", "", "", {}, {}},
      {"empty body", "", "", "", {}, {}},
      {"size cut by code points, line break kept, two h1",
       R"(<h1>上</h1><h1>下</h1><div id="content"><div></div><div><p></p><p>)"
       "\u3000\u3000小说文件大小：\u3000\u30003 MB\n<br/>作者</p></div></div>",
       "上下",
       "\u3000\u30003 MB\n",
       {},
       {}},
      {"short size piece",
       R"(<div id="content"><div></div><div><p></p><p>大小：1</p></div></div>)",
       "",
       "",
       {},
       {}},
  };
  for (const book_case& c : cases) {
    server.serve_page("/post/1.html", c.page);
    const fetched<book_detail> read = site.book("/post/1.html");
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ(read->title, c.title) << c.name;
    EXPECT_EQ(read->size, c.size) << c.name;
    EXPECT_EQ(read->description, c.description) << c.name;
    EXPECT_EQ(read->download_links, c.download_links) << c.name;
  }
}

// The origin goes into the second entry only, to give one absolute link to the server itself. The
// last panel's body has the class "panel-body wide", and its entry must not appear: the class has
// to match whole, not by one of its words.
std::string download_page_text(const std::string& origin) {
  return R"html(<html><body><div class="panel"><div class="panel-body">
<span class="downfile"><a href="/files/1/a.txt">A</a></span>
<span class="downfile"><a href=")html" +
         origin + R"html(/files/b.txt">A</a><a href="/x">B</a></span>
<span class="downfile"><a href="/files/c.txt"><img src="c.png"></a></span>
<span class="downfile"><a>没有地址</a><a href="d.txt"> 有空格 </a></span>
<span class="downfile"><a>只有文字</a></span>
<span class="downfile"><a href="javascript:alert(1)">it's</a></span>
<span class="downfile"><a href="file:///etc/passwd">\</a></span>
</div></div>
<div class="panel"><div class="panel-body wide"><span class="downfile"><a href="/no">不算</a></span>
</div></div></body></html>)html";
}

// link is the href as written, and an empty address means that the entry has no address to open.
struct entry_case {
  std::vector<std::string> label;
  std::string link;
  download_entry::link_kind kind;
  std::string address;  // after the origin
};

void expect_entries(const download_page& page, const std::vector<entry_case>& expected,
                    const std::string& origin) {
  // ASSERT_EQ returns from this helper alone, before an index could run past the shorter list; the
  // calling test goes on.
  ASSERT_EQ(page.entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const download_entry& got = page.entries[i];
    EXPECT_EQ(got.label, expected[i].label) << i;
    EXPECT_EQ(got.link, expected[i].link) << i;
    EXPECT_EQ(got.kind, expected[i].kind) << i;
    EXPECT_EQ(got.address, expected[i].address.empty() ? "" : origin + expected[i].address) << i;
  }
}

using kind = download_entry::link_kind;

TEST_F(LiveSite, DownloadEntries) {
  server.serve_page("/download/7.html", download_page_text(server.origin()));
  const fetched<download_page> read = site.downloads("/download/7.html");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->address, server.origin() + "/download/7.html");
  // The link is the first href of an entry and the label the list of all its text pieces, blanks
  // kept, so in the fourth entry the label starts with an anchor that has no href. Its d.txt
  // resolves against /download/7.html to /download/d.txt. The image-only entry has an empty label
  // but is still a web link.
  expect_entries(*read,
                 {{{"A"}, "/files/1/a.txt", kind::web, "/files/1/a.txt"},
                  {{"A", "B"}, server.origin() + "/files/b.txt", kind::web, "/files/b.txt"},
                  {{}, "/files/c.txt", kind::web, "/files/c.txt"},
                  {{"没有地址", " 有空格 "}, "d.txt", kind::web, "/download/d.txt"},
                  {{"只有文字"}, "", kind::missing, ""},
                  {{"it's"}, "javascript:alert(1)", kind::not_web, ""},
                  {{"\\"}, "file:///etc/passwd", kind::not_web, ""}},
                 server.origin());
}

TEST_F(LiveSite, DownloadLinksFollowThePageWhereItWasRedirected) {
  server.serve("/download/moved.html",
               {.status = 302, .headers = {{"Location", "/mirror/2/list.html"}}});
  server.serve_page("/mirror/2/list.html", download_page_text(server.origin()));
  const fetched<download_page> read = site.downloads("/download/moved.html");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->address, server.origin() + "/mirror/2/list.html");
  EXPECT_EQ(read->entries.at(0).address, server.origin() + "/files/1/a.txt");
  // d.txt is relative to the page that answered: /mirror/2/list.html gives /mirror/2/d.txt, where
  // the address first asked for would give /download/d.txt. The root-relative link of entry 0 is
  // the same either way.
  EXPECT_EQ(read->entries.at(3).address, server.origin() + "/mirror/2/d.txt");
}

TEST_F(LiveSite, WhatADownloadLinkIsGoodFor) {
  // In the first link the HTML entity is decoded to a plain ampersand, the inner blank becomes
  // %20, and 书 becomes its three UTF-8 bytes, %E4%B9%A6; ? and # keep their role as separators. A
  // drive letter with its colon has the form of a scheme, and the Windows path comes out as
  // not_web rather than as a relative link. The link of over 20,000 characters has a kind of its
  // own and no address.
  const std::pair<std::string, std::pair<kind, std::string>> cases[] = {
      // What RFC 3986 forbids is percent-encoded; blanks and line breaks around it are dropped.
      {" /files/a b|{x}'$&amp;.txt?q=书^`#片|\n",
       {kind::web, "/files/a%20b%7C%7Bx%7D'$&.txt?q=%E4%B9%A6%5E%60#%E7%89%87%7C"}},
      {"http://example.test/x", {kind::web, "http://example.test/x"}},
      {"file:///etc/passwd", {kind::not_web, ""}},
      {"javascript:alert(document.cookie)", {kind::not_web, ""}},
      {"C:\\Windows\\System32\\calc.exe", {kind::not_web, ""}},
      {"ms-settings:privacy", {kind::not_web, ""}},
      {"custom-app://launch?x=1", {kind::not_web, ""}},
      {"data:text/html,&lt;script&gt;alert(1)&lt;/script&gt;", {kind::not_web, ""}},
      {"https://example.test/" + std::string(20000, 'a'), {kind::too_long, ""}},
  };
  for (const auto& [link, outcome] : cases) {
    server.serve_page("/download/1.html",
                      R"(<div class="panel"><div class="panel-body"><span class="downfile">)"
                      R"(<a href=")" +
                          link + R"(">下载</a></span></div></div>)");
    const fetched<download_page> read = site.downloads("/download/1.html");
    ASSERT_TRUE(read) << link;
    ASSERT_EQ(read->entries.size(), 1u) << link;
    EXPECT_EQ(read->entries[0].kind, outcome.first) << link;
    const std::string address =
        outcome.second.starts_with("/") ? server.origin() + outcome.second : outcome.second;
    EXPECT_EQ(read->entries[0].address, address) << link;
  }
}

// Four of the five blocks count, though they share one id; "plist wide" is another id and is left
// out. Only the first text piece becomes the title, so the one broken up by a b element ends as 第,
// whereas the home page reads all the text.
const std::string listing_text = R"(<html><body>
<dl id="plist"><dt><a href="/post/1.html">第一本</a></dt><dd>简介</dd></dl>
<dl id="plist"><dt><a href="/post/2.html">第<b>二</b>本</a></dt></dl>
<dl id="plist"><dt><a>没有链接</a></dt></dl>
<dl id="plist"><dt><a href="/post/4.html"><img src="c.png"></a></dt></dl>
<dl id="plist wide"><dt><a href="/post/5.html">不算</a></dt></dl>
</body></html>)";

TEST_F(LiveSite, ListingsGiveEachEntrysFirstTitlePiece) {
  server.serve_page("/sort/x/page/3", listing_text);
  server.serve_page("/index.php", listing_text);
  const books expected{
      {"第一本", "/post/1.html"}, {"第", "/post/2.html"}, {"没有链接", ""}, {"", "/post/4.html"}};
  for (const fetched<listing_page>& read :
       {site.category_listing(server.origin() + "/sort/x", 3), site.search("书", 3)}) {
    ASSERT_TRUE(read);
    EXPECT_EQ(read->number, 3);
    EXPECT_EQ(pairs_of(read->books), expected);
  }
}

// A body of zero bytes is a failure of kind empty_page, while a body with some text but no entries
// is a value with no books. The listing menu relies on the difference: it closes on the first and
// stays open on the second.
TEST_F(LiveSite, AnEmptyListingPageIsNoPageButOneWithoutEntriesIs) {
  server.serve_page("/sort/empty/page/1", "");
  server.serve_page("/sort/blank/page/1", "<p>空</p>");
  const fetched<listing_page> empty = site.category_listing(server.origin() + "/sort/empty", 1);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.failure().kind, failure_kind::empty_page);
  const fetched<listing_page> blank = site.category_listing(server.origin() + "/sort/blank", 1);
  ASSERT_TRUE(blank);
  EXPECT_TRUE(blank->books.empty());
}

// The first entry takes its text from the second anchor and its link from the first, so 图后的文字 goes
// with /post/1.html and not /post/9.html. An entry without an anchor stays as a pair of empty
// strings, which keeps the positions of those after it.
TEST_F(LiveSite, TheLatestListPairsEachEntrysFirstTextWithItsFirstLink) {
  server.serve_page("/map.html", R"(<html><body><div class="wrap"><div id="content"><ul>
<li><a href="/post/1.html"><img src="c.png"></a><a href="/post/9.html">图后的文字</a></li>
<li><a href="/post/2.html">第二本</a> <span>12-01</span></li>
<li><span>没有链接</span></li>
</ul></div></div></body></html>)");
  fetched<std::vector<listed_book>> read = site.latest();
  ASSERT_TRUE(read);
  EXPECT_EQ(pairs_of(*read),
            (books{{"图后的文字", "/post/1.html"}, {"第二本", "/post/2.html"}, {"", ""}}));
  // An empty page is an empty list, not a failure.
  server.serve_page("/map.html", "");
  read = site.latest();
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->empty());
}

// Pages a site we do not control might send: read whole, whatever their size or bytes, and nested
// as deeply as a broken page may be.
TEST(LiveSitePages, HugeDeepAndBrokenListingsAreReadWhole) {
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "<div>";
  const std::string entry = R"(<dl id="plist"><dt><a href="/post/1.html">书</a></dt></dl>)";
  // The entry comes last in each page, so it is found only if the page is read to its end. The
  // explicit length 9 counts 3 + 2 + 4 characters; without it the string would stop at the first
  // NUL and hold just the opening tag.
  const std::pair<std::string, std::string> cases[] = {
      {"2,000 nested elements", deep + entry},
      {"30 MB", std::string(30 * 1024 * 1024 - 1000, ' ') + entry},
      {"NUL bytes", std::string("<p>\0\0</p>", 9) + entry},
      {"ill-formed UTF-8", "<p>\xFF\xFE</p>" + entry},
  };
  for (const auto& [name, page] : cases) {
    EXPECT_EQ(pairs_of(read_listing_page(built_in_layout(), page, false)),
              (books{{"书", "/post/1.html"}}))
        << name;
  }
  // All 10,000 entries have the same id, link and title, and must still be counted one by one, not
  // merged.
  std::string many;
  for (int i = 0; i < 10000; ++i) many += entry;
  EXPECT_EQ(read_listing_page(built_in_layout(), many, false).size(), 10000u);
}

struct address_case {
  const char* name;
  std::function<bool(live_site&, const std::string& origin)> ask;  // whether it gave a value
  std::vector<std::string> targets;
};

TEST_F(LiveSite, TheAddressesEachOperationAsksFor) {
  server.serve_page("/", home_page);
  for (const char* path :
       {"/map.html", "/sort/a/page/3", "/sort/a//page/2", "/index.php", "/post/1.html", "/postx/1",
        "/book/1", "/download/7.html", "/files/7.html"}) {
    server.serve_page(path, listing_text);
  }
  // The listing address is the link with /page/ and the number appended, so a link that ends in a
  // slash gives //page/2. In a search keyword the blank becomes + and the bytes of the Chinese
  // characters become lower-case escapes: 斗 破 is %e6%96%97+%e7%a0%b4.
  const address_case cases[] = {
      {"home", [](live_site& s, auto&) { return s.categories().ok(); }, {"/"}},
      {"latest", [](live_site& s, auto&) { return s.latest().ok(); }, {"/map.html"}},
      {"listing",
       [](live_site& s, const std::string& o) { return s.category_listing(o + "/sort/a", 3).ok(); },
       {"/sort/a/page/3"}},
      {"listing of a link ending in a slash",
       [](live_site& s, const std::string& o) {
         return s.category_listing(o + "/sort/a/", 2).ok();
       },
       {"/sort/a//page/2"}},
      {"search, keyword before page",
       [](live_site& s, auto&) { return s.search("斗 破", 2).ok(); },
       {"/index.php?keyword=%e6%96%97+%e7%a0%b4&page=2"}},
      {"search for cls",
       [](live_site& s, auto&) { return s.search("cls", 12).ok(); },
       {"/index.php?keyword=cls&page=12"}},
      {"book", [](live_site& s, auto&) { return s.book("/post/1.html").ok(); }, {"/post/1.html"}},
      {"book link that only begins like one",
       [](live_site& s, auto&) { return s.book("/postx/1").ok(); },
       {"/postx/1"}},
      {"absolute book link",
       [](live_site& s, const std::string& o) { return s.book(o + "/book/1").ok(); },
       {"/book/1"}},
      {"download page",
       [](live_site& s, auto&) { return s.downloads("/download/7.html").ok(); },
       {"/download/7.html"}},
      {"absolute download link",
       [](live_site& s, const std::string& o) { return s.downloads(o + "/files/7.html").ok(); },
       {"/files/7.html"}},
  };
  for (const address_case& c : cases) {
    // The server keeps one list of targets for the whole test. Its length before a call marks
    // where that call's own targets begin: at 1 for the second case, after the / of the first.
    const std::size_t before = server.targets().size();
    EXPECT_TRUE(c.ask(site, server.origin())) << c.name;
    const std::vector<std::string> all = server.targets();
    EXPECT_EQ(
        std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
        c.targets)
        << c.name;
  }
}

// One request each for / and /download/1.html shows that the later call uses the page fetched
// ahead instead of asking again. Of the two download links only the first is fetched ahead;
// /download/2.html never appears among the targets.
TEST_F(LiveSite, PagesFetchedAheadAreTheOnesAskedForNext) {
  server.serve_page("/", home_page);
  server.serve_page("/download/1.html", download_page_text(server.origin()));
  site.fetch_home_ahead();
  ASSERT_TRUE(site.categories());
  book_detail book;
  book.download_links = {"/download/1.html", "/download/2.html"};
  site.fetch_downloads_ahead(book);
  ASSERT_TRUE(site.downloads("/download/1.html"));
  site.fetch_downloads_ahead(book_detail{});  // no download link: nothing to fetch
  EXPECT_EQ(server.targets(), (std::vector<std::string>{"/", "/download/1.html"}));
}

TEST_F(LiveSite, EachFailureKindComesBackWithItsStatusOrReason) {
  server.serve("/", {.status = 500});
  server.serve("/map.html", {.status = 204});
  struct failure_case {
    const char* name;
    fetch_failure failure;
    failure_kind kind;
    long status;
  };
  site_settings nowhere = settings_for(server);
  nowhere.origin = "https://127.0.0.1:1";
  site_client unreachable_client(nowhere);
  live_site unreachable(unreachable_client, built_in_layout());
  // Braced initializers are evaluated left to right, so these rows also fix the order of the
  // targets checked at the end. Status 204 is a failure although it lies in the success range.
  // /files/7.html ends as bad_address without a request, which is why it is missing from that
  // list.
  const failure_case cases[] = {
      {"status 500", site.categories().failure(), failure_kind::http_status, 500},
      {"status 204", site.latest().failure(), failure_kind::http_status, 204},
      {"status 404", site.book("/post/404.html").failure(), failure_kind::http_status, 404},
      {"a site-relative more link, resolved against the home page",
       site.category_listing("/sort/x", 1).failure(), failure_kind::http_status, 404},
      {"a download link completed by no rule", site.downloads("/files/7.html").failure(),
       failure_kind::bad_address, 0},
      {"no server", unreachable.categories().failure(), failure_kind::no_response, 0},
  };
  for (const failure_case& c : cases) {
    EXPECT_EQ(c.failure.kind, c.kind) << c.name;
    EXPECT_EQ(c.failure.status, c.status) << c.name;
    // Compares two truths: a status failure must have an empty reason, and a failure of another
    // kind must give one, since its status is 0.
    EXPECT_EQ(c.failure.reason.empty(), c.kind == failure_kind::http_status)
        << c.name << ": " << c.failure.reason;
  }
  // Only the pages that were well-formed addresses were asked for.
  EXPECT_EQ(server.targets(),
            (std::vector<std::string>{"/", "/map.html", "/post/404.html", "/sort/x/page/1"}));
}

}  // namespace
}  // namespace folvanta::testing
