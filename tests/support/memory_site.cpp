/*
 * Answers each site request from fields and maps that a test fills beforehand, so no network is
 * involved. A request first adds a line to the shared call log and then looks up its answer, which
 * means that requests ending in a 404 are logged too. The fetch-ahead methods log and do nothing
 * else. Two builders at the end supply ready data: a small linked site, and a download page
 * covering the different link kinds.
 */
#include "support/memory_site.h"

namespace folvanta::testing {
namespace {

// Looks up with find, because operator[] would insert a missing key and cannot be used on a const
// map. The return type is spelled out since the two returns have different types, a fetch_failure
// and a stored value, and both must convert to the map's value type. The caller gets a copy, so
// the stored answer stays available for the next request.
template <class Map, class Key>
auto given(const Map& values, const Key& key) -> typename Map::mapped_type {
  const auto found = values.find(key);
  if (found == values.end()) return memory_site::not_found();
  return found->second;
}

}  // namespace

fetched<std::vector<category>> memory_site::categories() {
  calls.push_back("categories");
  return home;
}

fetched<listing_page> memory_site::category_listing(const std::string& more_link,
                                                    std::int64_t page) {
  calls.push_back("listing " + more_link + " " + std::to_string(page));
  // Link and page together form the key, so page 2 of a link can succeed while page 3 of the same
  // link gives a 404.
  return given(listings, std::pair{more_link, page});
}

fetched<listing_page> memory_site::search(const std::string& keyword, std::int64_t page) {
  calls.push_back("search " + keyword + " " + std::to_string(page));
  return given(searches, std::pair{keyword, page});
}

fetched<std::vector<listed_book>> memory_site::latest() {
  calls.push_back("latest");
  return latest_books;
}

fetched<book_detail> memory_site::book(const std::string& link) {
  calls.push_back("book " + link);
  return given(books, link);
}

fetched<download_page> memory_site::downloads(const std::string& link) {
  calls.push_back("downloads " + link);
  return given(download_pages, link);
}

// The size limit is ignored: a stored image is given whole, whatever its length.
fetched<std::string> memory_site::image(const std::string& address, std::size_t) {
  calls.push_back("image " + address);
  return given(images, address);
}

bool memory_site::is_download_page_link(const std::string& link) const {
  return link.starts_with("/download");
}

bool memory_site::is_latest_more_link(const std::string& more_link) const {
  return more_link == "map.html";
}

void memory_site::fetch_home_ahead() {
  calls.push_back("ahead home");
}

void memory_site::fetch_downloads_ahead(const book_detail& book) {
  // The check guards the [0] below it; a book without download links leaves no trace in the log.
  if (!book.download_links.empty()) calls.push_back("ahead downloads " + book.download_links[0]);
}

void memory_site::fetch_listing_ahead(const std::string& more_link, std::int64_t page) {
  calls.push_back("ahead listing " + more_link + " " + std::to_string(page));
}

void memory_site::fetch_search_ahead(const std::string& keyword, std::int64_t page) {
  calls.push_back("ahead search " + keyword + " " + std::to_string(page));
}

// The links tie the parts together: a category's book link is a key in books, and that book's
// first download link is a key in download_pages. Change a link in one place and the lookup in the
// other turns into a 404. No images are put in, so a test that needs one adds it.
memory_site small_site() {
  memory_site site;
  category fantasy;
  fantasy.title = "玄幻";
  fantasy.books = {{"第一本", "/post/1.html"}, {"第二本", "/post/2.html"}};
  fantasy.more_links = {"https://example.org/sort/a"};
  category newest;
  newest.title = "最新";
  newest.more_links = {"map.html"};
  newest.more_is_latest = true;
  category bare;
  bare.title = "无更多";
  bare.books = {{"无链接", ""}};
  site.home = std::vector<category>{fantasy, newest, bare};

  // The same string serves as the category's link and as the listing's key, so the two cannot
  // drift apart.
  const std::string more = fantasy.more_links.front();
  site.listings.insert_or_assign(
      std::pair{more, std::int64_t{1}},
      fetched<listing_page>(listing_page{1, {{"列表一", "/post/1.html"}, {"列表二", ""}}}));
  // Page 2 exists but holds no books, which differs from page 3, where nothing is stored and the
  // answer is a 404.
  site.listings.insert_or_assign(std::pair{more, std::int64_t{2}}, listing_page{2, {}});
  site.searches.insert_or_assign(std::pair{std::string("书"), std::int64_t{1}},
                                 listing_page{1, {{"搜到的书", "/post/1.html"}}});
  site.latest_books = std::vector<listed_book>{{"最新的书", "/post/1.html"}};

  book_detail first;
  first.title = "第一本";
  first.size = "3 MB";
  first.description = {"第一段。", "第二段"};
  first.download_links = {"/download/1.html"};
  site.books.insert_or_assign("/post/1.html", first);
  book_detail second;
  second.title = "第二本";
  // This book has a title and no download links, so fetching its downloads ahead logs nothing.
  site.books.insert_or_assign("/post/2.html", second);

  download_page downloads;
  downloads.address = "https://example.org/download/1.html";
  download_entry whole;
  whole.label = {"全集"};
  whole.link = "/files/1.txt";
  whole.kind = download_entry::link_kind::web;
  whole.address = "https://example.org/files/1.txt";
  downloads.entries = {whole};
  site.download_pages.insert_or_assign("/download/1.html", downloads);
  return site;
}

// The order of the entries matters, because the header describes them by position. Entries whose
// kind is not web have an empty address.
download_page download_page_with_every_entry(const std::string& origin) {
  using kind = download_entry::link_kind;
  const auto web = [&](std::vector<std::string> label, const std::string& path) {
    return download_entry{std::move(label), path, kind::web, origin + path};
  };
  // The 20000 letters alone make this link long, however short the origin is.
  const std::string long_link = origin + "/" + std::string(20000, 'a');
  download_page page;
  page.address = origin + "/download/7.html";
  page.entries = {
      web({"A"}, "/files/1/a.txt"),
      web({"A", "B"}, "/files/b.txt"),
      web({}, "/files/c.txt"),
      download_entry{{"没有地址", " 有空格 "}, "d.txt", kind::web, origin + "/download/d.txt"},
      download_entry{{"只有文字"}, "", kind::missing, ""},
      download_entry{{"it's"}, "javascript:alert(1)", kind::not_web, ""},
      download_entry{{"\\"}, "file:///etc/passwd", kind::not_web, ""},
      download_entry{{"长"}, long_link, kind::too_long, ""},
  };
  return page;
}

}  // namespace folvanta::testing
