#pragma once

#include <string_view>

namespace folvanta::home_page {

// Where the home page keeps its categories.
inline constexpr std::string_view category_titles =
    R"(.//div[@class="wrap"]//div[@class="title"]/strong/text())";
inline constexpr std::string_view category_blocks =
    R"(.//div[@class="wrap"]/div[contains(@class,"mlist")])";
// Inside one category block:
inline constexpr std::string_view item_links = R"(.//div[@class="box"]/ul/li/a)";
inline constexpr std::string_view more_links = R"(.//div[@class="title"]/a/@href)";

}  // namespace folvanta::home_page
