#include "commands/check_command.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/live_site.h"
#include "platform/output_file.h"
#include "platform/regular_file.h"
#include "site/document.h"
#include "site/page_work.h"
#include "text/code_points.h"
#include "text/printable.h"
#include "text/unicode.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

// A page as the check met it.
struct checked_page {
  std::string address;              // where it was fetched, or the file it was read from
  std::string status;               // the HTTP status, or "failed: …" or "blocked: …"
  std::optional<std::string> text;  // when it loaded
  const char* verdict = "ok";       // for its keys when it did not load: "failed" or "blocked"
};

// Getting a page's text: live from the site, or from a folder of pages saved before.
using page_source =
    std::function<checked_page(const std::string& kind, const std::string& address)>;

bool answers_blocked(long status) {
  return status == 403 || status == 429 || status == 503;
}

checked_page not_reached(std::string why) {
  return {{}, "failed: " + std::move(why), std::nullopt, "failed"};
}

// Marks a loaded page whose text carries a blocked marker.
void look_for_markers(checked_page& page, const site_layout& layout) {
  if (!page.text) return;
  for (const std::string& marker : layout.check_blocked_markers) {
    if (page.text->find(marker) == std::string::npos) continue;
    page = {page.address, "blocked: the page holds \"" + marker + "\"", std::nullopt, "blocked"};
    return;
  }
}

// Where --save-pages writes, and whether every page it was given reached its file.
struct page_saver {
  std::string folder;  // empty: pages are not saved
  std::ostream& err;
  bool failed = false;

  // The page's file is made anew, exclusively and never through a link: one left by an earlier
  // run is removed first (the name itself, not what a link at it points to).
  void save(const std::string& kind, const std::string& text) {
    if (folder.empty()) return;
    const std::filesystem::path file = path_from_utf8(folder) / path_from_utf8(kind + ".html");
    std::error_code error;
    std::filesystem::remove(file, error);
    platform::output_file out;
    if (!error) out = platform::output_file::create_new(file, error);
    if (!error) error = out.write(text);
    if (const std::error_code closed = out.close(); !error) error = closed;
    if (!error) return;
    failed = true;
    err << "folvanta: " << one_line(utf8_of(file)) << ": " << one_line(error.message()) << '\n';
  }
};

page_source live_pages(site_client& client, const site_layout& layout, page_saver& saver) {
  return [&client, &layout, &saver](const std::string& kind, const std::string& address) {
    fetched<fetched_page> page = client.fetch_page(address);
    checked_page checked{address, {}, std::nullopt, "failed"};
    if (page) {
      checked.status = "200";
      saver.save(kind, page->text);
      checked.text = std::move(page->text);
    } else if (page.failure().kind == failure_kind::http_status) {
      const long status = page.failure().status;
      checked.status =
          (answers_blocked(status) ? "blocked: HTTP " : "failed: HTTP ") + std::to_string(status);
      checked.verdict = answers_blocked(status) ? "blocked" : "failed";
    } else {
      checked.status = "failed: " + page.failure().reason;
    }
    look_for_markers(checked, layout);
    return checked;
  };
}

// Each saved page is read as a regular file no larger than a fetched page may be: a FIFO, a
// device or a larger file is a failed page, not a hang or an exhausted memory.
page_source saved_pages(const std::string& folder, const site_layout& layout,
                        std::size_t page_cap) {
  return [folder, &layout, page_cap](const std::string& kind, const std::string&) {
    const std::filesystem::path file = path_from_utf8(folder) / path_from_utf8(kind + ".html");
    platform::file_contents read = platform::read_regular_file(utf8_of(file), page_cap);
    if (read.result == platform::file_contents::outcome::missing) {
      return checked_page{utf8_of(file), "failed: no saved page", std::nullopt, "failed"};
    }
    if (read.result == platform::file_contents::outcome::unreadable) {
      return checked_page{utf8_of(file), "failed: " + read.text, std::nullopt, "failed"};
    }
    checked_page checked{utf8_of(file), "200", std::move(read.text), "ok"};
    look_for_markers(checked, layout);
    return checked;
  };
}

// Counts the verdicts and writes the lines.
class report {
 public:
  explicit report(std::ostream& out) : out_(out) {}

  // The page's line, then one line per key it was read with.
  void page(const std::string& kind, const checked_page& page, const key_counts& counts) {
    line({"page", kind, page.address, page.status});
    for (const key_count& count : counts) {
      const std::string verdict = !page.text ? page.verdict : count.missing() ? "missing" : "ok";
      tally(verdict);
      line({verdict, count.key, std::to_string(page.text ? count.found : 0)});
    }
  }

  exit_status finish() {
    out_ << "summary\t" << ok_ << " ok, " << missing_ << " missing, " << blocked_ << " blocked, "
         << failed_ << " failed\n";
    if (missing_ > 0) return exit_status::layout_mismatch;
    if (blocked_ > 0 || failed_ > 0) return exit_status::unreachable;
    return exit_status::success;
  }

 private:
  void line(std::initializer_list<std::string> fields) {
    const char* separator = "";
    for (const std::string& field : fields) {
      out_ << separator << one_line(field);
      separator = "\t";
    }
    out_ << '\n';
  }
  void tally(const std::string& verdict) {
    if (verdict == "ok") ++ok_;
    if (verdict == "missing") ++missing_;
    if (verdict == "blocked") ++blocked_;
    if (verdict == "failed") ++failed_;
  }

  std::ostream& out_;
  std::size_t ok_ = 0, missing_ = 0, blocked_ = 0, failed_ = 0;
};

// What the home page leads to: the listing to page through and the book to follow.
struct first_finds {
  std::optional<std::string> more_link;
  std::optional<listed_book> book;
};

first_finds first_finds_of(const std::vector<category>& categories) {
  first_finds finds;
  for (const category& each : categories) {
    if (!finds.more_link && !each.more_links.empty() && !each.more_is_latest) {
      finds.more_link = each.more_links.front();
    }
    if (!finds.book && !each.books.empty()) finds.book = each.books.front();
  }
  return finds;
}

// The first link on a page that `leads_on` takes, with its text: what the check follows when the
// layout's keys no longer find the way, so that the pages past a changed one are still checked
// (and their keys named) rather than failed.
template <class Predicate>
std::optional<listed_book> first_link_where(const document& page, Predicate leads_on) {
  const std::vector<element> links = query_elements(page, ".//a[@href]");
  const std::vector<std::string> titles = first_text_of_each(links, "string(.)");
  const std::vector<std::string> addresses = first_text_of_each(links, "@href");
  for (std::size_t i = 0; i < links.size(); ++i) {
    listed_book found{strip(titles[i]), addresses[i]};
    if (!found.title.empty() && leads_on(found.link)) return found;
  }
  return std::nullopt;
}

// What the search is asked for: the book's title, or the start of one longer than any real title,
// which whole would make an address of megabytes.
std::string search_keyword(std::string_view title) {
  constexpr std::size_t longest = 100;  // code points
  const std::string keyword = strip(title);
  std::size_t count = 0;
  for (const code_point c : code_points(keyword)) {
    if (++count > longest) return strip(std::string_view(keyword).substr(0, c.begin));
  }
  return keyword;
}

// Each page is read with its keys counted; one that did not load is read as an empty page, so that
// its keys are named all the same.
class checker {
 public:
  checker(const site_layout& layout, const site_addresses& addresses, page_source source,
          std::ostream& out, std::chrono::seconds page_deadline)
      : layout_(layout),
        addresses_(addresses),
        source_(std::move(source)),
        report_(out),
        page_deadline_(page_deadline) {}

  exit_status run() {
    const first_finds finds = home();
    listing(finds.more_link, 1);
    listing(finds.more_link, 2);
    latest();
    search(finds.book);
    downloads(book(finds.book));
    return report_.finish();
  }

 private:
  // The bounds a page is read under, as the commands read it.
  page_work reading() const {
    return page_work(page_work::clock::now() + page_deadline_, page_deadline_);
  }

  const std::string& text_of(const checked_page& page) {
    static const std::string nothing;
    return page.text ? *page.text : nothing;
  }

  first_finds home() {
    const checked_page page = source_("home", addresses_.home());
    const page_work work = reading();
    key_counts counts;
    const document parsed = parse_page(text_of(page));
    first_finds finds = first_finds_of(read_home_page(layout_, parsed, &counts));
    report_.page("home", page, counts);
    if (page.text && !finds.book) {
      finds.book = first_link_where(
          parsed, [this](std::string_view link) { return addresses_.is_book_link(link); });
    }
    return finds;
  }

  void listing(const std::optional<std::string>& more_link, std::int64_t number) {
    const std::string kind = "listing-" + std::to_string(number);
    const checked_page page = more_link ? source_(kind, addresses_.listing(*more_link, number))
                                        : not_reached("the home page gave no category listing");
    const page_work work = reading();
    key_counts counts;
    read_listing_page(layout_, text_of(page), number == 1, &counts);
    report_.page(kind, page, counts);
  }

  void latest() {
    const checked_page page = source_("latest", addresses_.latest());
    const page_work work = reading();
    key_counts counts;
    read_latest_page(layout_, text_of(page), &counts);
    report_.page("latest", page, counts);
  }

  void search(const std::optional<listed_book>& book) {
    const std::string keyword = book ? search_keyword(book->title) : std::string();
    const checked_page page = !keyword.empty()
                                  ? source_("search", addresses_.search(keyword, 1))
                                  : not_reached("the home page gave no book title to search for");
    const page_work work = reading();
    key_counts counts;
    read_listing_page(layout_, text_of(page), true, &counts);
    report_.page("search", page, counts);
  }

  // Gives the link to the download page, when there is one.
  std::optional<std::string> book(const std::optional<listed_book>& book) {
    const checked_page page = book && !book->link.empty()
                                  ? source_("book", addresses_.book(book->link))
                                  : not_reached("the home page gave no book link");
    const page_work work = reading();
    key_counts counts;
    const document parsed = parse_page(text_of(page));
    book_detail read = read_book_page(layout_, parsed, &counts);
    report_.page("book", page, counts);
    if (!page.text) return std::nullopt;
    if (!read.download_links.empty()) return read.download_links.front();
    const auto found = first_link_where(
        parsed, [this](std::string_view link) { return addresses_.is_download_page_link(link); });
    return found ? std::optional(found->link) : std::nullopt;
  }

  void downloads(const std::optional<std::string>& link) {
    const checked_page page = link ? source_("downloads", addresses_.download_page(*link))
                                   : not_reached("the book page gave no download page");
    const page_work work = reading();
    key_counts counts;
    read_download_page(layout_, text_of(page), page.address, &counts);
    report_.page("downloads", page, counts);
  }

  const site_layout& layout_;
  const site_addresses& addresses_;
  page_source source_;
  report report_;
  std::chrono::seconds page_deadline_;
};

}  // namespace

exit_status run_check(const run_settings& settings, std::ostream& out, std::ostream& err) {
  const check_request& request = settings.check.value();
  site_client client(settings.site);
  client.set_page_encoding(settings.layout.site_page_encoding);
  const site_addresses addresses(client.origin(), settings.layout);
  page_saver saver{request.save_pages, err};
  if (!request.save_pages.empty()) {
    std::error_code error;
    std::filesystem::create_directories(path_from_utf8(request.save_pages), error);
    const std::string problem = error ? error.message()
                                : !platform::is_own_folder(path_from_utf8(request.save_pages))
                                    ? "not a folder of your own"
                                    : "";
    if (!problem.empty()) {
      err << "folvanta: " << one_line(request.save_pages) << ": " << problem << '\n';
      return exit_status::failure;
    }
  }
  page_source source = request.pages.empty()
                           ? live_pages(client, settings.layout, saver)
                           : saved_pages(request.pages, settings.layout, settings.site.body_cap);
  const exit_status status =
      checker(settings.layout, addresses, std::move(source), out, settings.site.page_deadline)
          .run();
  return saver.failed ? exit_status::failure : status;
}

}  // namespace folvanta
