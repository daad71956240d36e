#pragma once
// Where each page of the site keeps what the model reads: XPath 1.0 expressions, evaluated
// against a page or against one entry element of it. An attribute test such as @class="x" compares
// the whole attribute value.
#include <string_view>

namespace folvanta {

// How a page lists books: `entries` selects one element per book; inside one entry, the first text
// of `title` is the book's title and the first text of `link` the address of its detail page.
struct book_list {
  std::string_view entries;
  std::string_view title;
  std::string_view link;
};

namespace home_layout {
inline constexpr std::string_view category_titles =
    R"(.//div[@class="wrap"]//div[@class="title"]/strong/text())";
inline constexpr std::string_view category_blocks =
    R"(.//div[@class="wrap"]/div[contains(@class,"mlist")])";
// Inside one category block. Each item link with an address is a book, titled by all its text.
inline constexpr book_list books{
    .entries = R"(.//div[@class="box"]/ul/li/a[@href])", .title = "string(.)", .link = "@href"};
inline constexpr std::string_view more_links = R"(.//div[@class="title"]/a/@href)";
}  // namespace home_layout

namespace book_layout {
inline constexpr std::string_view information = R"(.//div[@id="content"]/div[2]/p[2]/text())";
inline constexpr std::string_view title_pieces = ".//h1/text()";
inline constexpr std::string_view download_links =
    R"(.//div[@class="pagefujian"]/div[@class="down_2"]/a[@title="点击下载"]/@href)";
}  // namespace book_layout

namespace download_layout {
inline constexpr std::string_view entries =
    R"(.//div[@class="panel"]/div[@class="panel-body"]/span[@class="downfile"])";
// Inside one entry:
inline constexpr std::string_view label_pieces = ".//a/text()";
inline constexpr std::string_view links = ".//a/@href";
}  // namespace download_layout

// Category listings and search results share one layout.
namespace listing_layout {
inline constexpr book_list books{
    .entries = R"(.//dl[@id="plist"])", .title = ".//dt/a/text()", .link = ".//dt/a/@href"};
}  // namespace listing_layout

namespace latest_layout {
inline constexpr book_list books{.entries = R"(.//div[@class="wrap"]/div[@id="content"]/ul/li)",
                                 .title = ".//a/text()",
                                 .link = ".//a/@href"};
}  // namespace latest_layout

}  // namespace folvanta
