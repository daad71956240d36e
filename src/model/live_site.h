#pragma once

#include <string_view>
#include <vector>

#include "model/site_model.h"
#include "site/site_client.h"

namespace folvanta {

// The categories a home page's text holds, as `categories` reads them.
std::vector<category> categories_of_home_page(std::string_view text);

// The books a category listing's or search results' page text holds.
std::vector<listed_book> books_of_listing_page(std::string_view text);

// The site read live: each operation fetches its page through the run's one client and reads it
// with the XPath expressions of model/page_layout.h.
class live_site : public site_model {
 public:
  explicit live_site(site_client& client) : client_(client) {}

  fetched<std::vector<category>> categories() override;
  fetched<listing_page> category_listing(const std::string& more_link, std::int64_t page) override;
  fetched<listing_page> search(const std::string& keyword, std::int64_t page) override;
  fetched<std::vector<listed_book>> latest() override;
  fetched<book_detail> book(const std::string& link) override;
  fetched<download_page> downloads(const std::string& link) override;

  void fetch_home_ahead() override;
  void fetch_downloads_ahead(const book_detail& book) override;

 private:
  site_client& client_;
};

}  // namespace folvanta
