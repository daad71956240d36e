#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/page_readers.h"
#include "model/site_layout.h"
#include "model/site_model.h"
#include "site/site_client.h"

namespace folvanta {

// The addresses the site's pages are fetched at, built from the layout's templates.
class site_addresses {
 public:
  site_addresses(std::string origin, const site_layout& layout)
      : origin_(std::move(origin)), layout_(layout) {}

  std::string home() const;
  std::string latest() const;
  std::string search(std::string_view keyword, std::int64_t page) const;
  std::string listing(std::string_view more_link, std::int64_t page) const;
  std::string book(std::string_view link) const;
  std::string download_page(std::string_view link) const;

  // Whether a link, relative to the home page or absolute, leads to a book's detail page, or to a
  // download page: its path begins with the layout's prefix for that kind of page.
  bool is_book_link(std::string_view link) const;
  bool is_download_page_link(std::string_view link) const;

 private:
  std::string origin_;
  const site_layout& layout_;
};

// The site read live: each operation fetches its page through the run's one client and reads it
// with the layout.
class live_site : public site_model {
 public:
  live_site(site_client& client, site_layout layout);
  live_site(const live_site&) = delete;
  live_site& operator=(const live_site&) = delete;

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

  const site_addresses& addresses() const { return addresses_; }
  // The keys that found nothing on a page that loaded, where they should have: the layout no
  // longer fits the site there. In the order they were first met, each once.
  const std::vector<std::string>& missing_keys() const { return missing_keys_; }

 private:
  void note_missing(const key_counts& counts);
  // Each book's link completed as the program fetches it.
  void complete_addresses(std::vector<listed_book>& books) const;

  site_client& client_;
  site_layout layout_;
  site_addresses addresses_;
  std::vector<std::string> missing_keys_;
};

}  // namespace folvanta
