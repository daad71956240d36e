#pragma once

#include <ostream>
#include <string>

#include "download/retry_wait.h"
#include "model/live_site.h"
#include "settings/pace_settings.h"

namespace folvanta {

// The site as the commands read it: each page fetched as `site` fetches it, after the pause
// between requests, and fetched again after a failure that may pass (see retry_policy.h), each
// wait said in one line on `err`. Ctrl+C during a wait gives a cancelled failure at once. The
// menus read `site` itself: a failed page there is said once, with no retry.
class retrying_site : public site_model {
 public:
  retrying_site(live_site& site, const retry_settings& retry, request_spacing& spacing,
                std::ostream& err)
      : site_(site), retry_(retry), spacing_(spacing), err_(err) {}

  fetched<std::vector<category>> categories() override;
  fetched<listing_page> category_listing(const std::string& more_link, std::int64_t page) override;
  fetched<listing_page> search(const std::string& keyword, std::int64_t page) override;
  fetched<std::vector<listed_book>> latest() override;
  fetched<book_detail> book(const std::string& link) override;
  fetched<download_page> downloads(const std::string& link) override;
  // After the pause between requests, tried once: what needs an image does without it.
  fetched<std::string> image(const std::string& address, std::size_t size_limit) override;
  bool is_download_page_link(const std::string& link) const override {
    return site_.is_download_page_link(link);
  }
  bool is_latest_more_link(const std::string& more_link) const override {
    return site_.is_latest_more_link(more_link);
  }
  void fetch_home_ahead() override { site_.fetch_home_ahead(); }
  void fetch_downloads_ahead(const book_detail& book) override {
    site_.fetch_downloads_ahead(book);
  }
  void fetch_listing_ahead(const std::string& more_link, std::int64_t page) override {
    site_.fetch_listing_ahead(more_link, page);
  }
  void fetch_search_ahead(const std::string& keyword, std::int64_t page) override {
    site_.fetch_search_ahead(keyword, page);
  }

 private:
  template <class T, class Fetch>
  fetched<T> with_retries(const std::string& address, Fetch fetch);
  // What follows a failed fetch of `address`: nothing to try again, or the failure to end with.
  bool wait_before_retry(const fetch_failure& failure, const std::string& address, int retry,
                         fetch_failure& ended);

  live_site& site_;
  retry_settings retry_;
  request_spacing& spacing_;
  std::ostream& err_;
};

}  // namespace folvanta
