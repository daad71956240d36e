#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace folvanta::ebook {

// OpenCC's configurations between Simplified and Traditional Chinese that the converter takes:
// s2t, t2s, s2tw, tw2s, s2hk, hk2s and their phrase and variant kin.
std::span<const std::string_view> chinese_conversions();
bool is_chinese_conversion(std::string_view config);

// The language tag of a text after `config`: zh-Hans for the ones to Simplified, else zh-Hant.
std::string language_after(std::string_view config);

// `text` converted by OpenCC's `config`, phrase by phrase, a paragraph-aligned piece at a time
// so that `stop_requested` (when set) is heard between pieces. Throws std::runtime_error when
// OpenCC or its data cannot be loaded.
std::string convert_chinese(std::string_view text, std::string_view config,
                            const std::function<bool()>& stop_requested = {});

}  // namespace folvanta::ebook
