#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/site_model.h"

namespace folvanta::testing {

// The site held in memory, for screen tests: each operation gives what was put in for it, or an
// HTTP 404 when nothing was. Every call is logged, fetching ahead included.
class memory_site : public site_model {
 public:
  fetched<std::vector<category>> home = not_found();
  fetched<std::vector<listed_book>> latest_books = not_found();
  std::map<std::pair<std::string, std::int64_t>, fetched<listing_page>>
      listings;  // more link, page
  std::map<std::pair<std::string, std::int64_t>, fetched<listing_page>> searches;  // keyword, page
  std::map<std::string, fetched<book_detail>> books;                               // by link
  std::map<std::string, fetched<download_page>> download_pages;                    // by link
  std::map<std::string, fetched<std::string>> images;                              // by address

  // "categories", "listing LINK N", "search WORDS N", "latest", "book LINK", "downloads LINK",
  // "image ADDRESS", "ahead home", "ahead downloads LINK", "ahead listing LINK N", "ahead search
  // WORDS N", in the order they were asked for.
  std::vector<std::string> calls;

  static fetch_failure not_found() { return {failure_kind::http_status, 404, {}}; }

  fetched<std::vector<category>> categories() override;
  fetched<listing_page> category_listing(const std::string& more_link, std::int64_t page) override;
  fetched<listing_page> search(const std::string& keyword, std::int64_t page) override;
  fetched<std::vector<listed_book>> latest() override;
  fetched<book_detail> book(const std::string& link) override;
  fetched<download_page> downloads(const std::string& link) override;
  fetched<std::string> image(const std::string& address, std::size_t size_limit) override;
  bool is_download_page_link(const std::string& link) const override;
  bool is_latest_more_link(const std::string& more_link) const override;
  void fetch_home_ahead() override;
  void fetch_downloads_ahead(const book_detail& book) override;
  void fetch_listing_ahead(const std::string& more_link, std::int64_t page) override;
  void fetch_search_ahead(const std::string& keyword, std::int64_t page) override;
};

// A small site with every kind of page: three categories (the second one opens the latest list,
// the third has no more link), book "/post/1.html" with its download page "/download/1.html", a
// two-page listing at "/sort/a", the latest list, and one page of results for "书".
memory_site small_site();

// A download page at `origin` with an entry of every kind, labelled as the site would:
// 0 ['A'] and 1 ['A', 'B'] at "/files/1/a.txt" and "/files/b.txt"; 2 [] at "/files/c.txt";
// 3 ['没有地址', ' 有空格 '] at "/download/d.txt"; 4 ['只有文字'] without a link;
// 5 ["it's"] to "javascript:alert(1)" and 6 ['\\'] to "file:///etc/passwd", no web addresses;
// 7 ['长'] with a link too long to hand over.
download_page download_page_with_every_entry(const std::string& origin);

}  // namespace folvanta::testing
