/*
 * Converts UTF-8 text between Chinese scripts through OpenCC's C interface. convert_chinese checks
 * the configuration name against a fixed list, opens one converter for the call and feeds it the
 * text in pieces cut after a line end, joining the results in order.
 */
#include "ebook/chinese_script.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include <opencc/opencc.h>

#include "ebook/page_compressor.h"

namespace folvanta::ebook {
namespace {

constexpr std::array<std::string_view, 12> conversions{
    "s2t", "t2s", "s2tw", "tw2s", "s2hk", "hk2s", "s2twp", "tw2sp", "t2tw", "tw2t", "t2hk", "hk2t"};

// A piece of about this much is converted at once: Ctrl+C is heard between pieces.
constexpr std::size_t piece_size = 1024 * 1024;

struct opencc_closer {
  void operator()(void* converter) const { opencc_close(static_cast<opencc_t>(converter)); }
};

struct converted_closer {
  void operator()(char* text) const { opencc_convert_utf8_free(text); }
};

}  // namespace

std::span<const std::string_view> chinese_conversions() {
  return conversions;
}

bool is_chinese_conversion(std::string_view config) {
  return std::find(conversions.begin(), conversions.end(), config) != conversions.end();
}

std::string language_after(std::string_view config) {
  // In s2twp the 2 is followed by tw, so it matches neither ending and gives zh-Hant, while tw2sp
  // gives zh-Hans.
  return config.ends_with("2s") || config.ends_with("2sp") ? "zh-Hans" : "zh-Hant";
}

std::string convert_chinese(std::string_view text, std::string_view config,
                            const std::function<bool()>& stop_requested) {
  if (!is_chinese_conversion(config))
    throw std::runtime_error("未知的转换: " + std::string(config));
  const std::string file = std::string(config) + ".json";
  opencc_t opened = opencc_open(file.c_str());
  // opencc_open reports failure as -1, not null, so this test comes before the unique_ptr takes
  // the handle and would close it.
  if (opened == reinterpret_cast<opencc_t>(-1)) {
    throw std::runtime_error("无法载入 OpenCC 的 " + file + ": " + opencc_error());
  }
  const std::unique_ptr<void, opencc_closer> converter(opened);
  std::string converted;
  converted.reserve(text.size() + text.size() / 8);
  while (!text.empty()) {
    if (stop_requested && stop_requested()) throw conversion_stopped();
    // Pieces end at a line end, so no phrase is cut in two.
    std::size_t end = text.size();
    if (end > piece_size) {
      // The search starts at piece_size, so a piece runs past that size to the next line end; when
      // no line end is left, the rest goes as one piece.
      const std::size_t line_end = text.find('\n', piece_size);
      end = line_end == std::string_view::npos ? text.size() : line_end + 1;
    }
    const std::string piece(text.substr(0, end));
    const std::unique_ptr<char, converted_closer> result(
        opencc_convert_utf8(converter.get(), piece.c_str(), piece.size()));
    if (!result) throw std::runtime_error(std::string("OpenCC: ") + opencc_error());
    converted += result.get();
    text.remove_prefix(end);
  }
  return converted;
}

}  // namespace folvanta::ebook
