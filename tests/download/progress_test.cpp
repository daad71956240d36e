// The progress line: sizes people read, fields that keep their width, a line that fits 80
// columns, and nothing at all when the output is no terminal.
#include "download/progress.h"

#include <sstream>

#include <gtest/gtest.h>

#include "console/text.h"
#include "text/unicode.h"

namespace folvanta {
namespace {

TEST(Progress, SizesAreShownToThreeFigures) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {10 * 1024, "10.0 KB"},
      {1023 * 1024, "1023 KB"},
      {1024 * 1024 - 1, "1.00 MB"},
      {2768240, "2.64 MB"},
      {100ull * 1024 * 1024, "100 MB"},
      {5ull * 1024 * 1024 * 1024, "5.00 GB"},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(format_size(bytes), expected) << bytes;
}

TEST(Progress, TheLineKeepsItsWidthAndFitsEightyColumns) {
  const std::string name = "星渊剑主-试读合集（完整版，含番外与后记）.txt";
  const transfer_state known[] = {
      {.bytes = 0, .total = 2768240},
      {.bytes = 1024, .total = 2768240, .bytes_per_second = 100},
      {.bytes = 1384120, .total = 2768240, .bytes_per_second = 512 * 1024},
      {.bytes = 2768240, .total = 2768240, .bytes_per_second = 300ull * 1024 * 1024},
  };
  const std::size_t width = columns_of(progress_line(name, known[0]));
  EXPECT_LE(width, 79u);
  for (const transfer_state& state : known) {
    EXPECT_EQ(columns_of(progress_line(name, state)), width) << progress_line(name, state);
  }
  EXPECT_EQ(progress_line("a.txt", known[2]),
            "a.txt                      50.0%  1.32 MB / 2.64 MB   512 KB/s  剩余    0:03");
  EXPECT_EQ(progress_line("a.txt", known[0]),
            "a.txt                       0.0%      0 B / 2.64 MB      0 B/s  剩余   --:--");
  EXPECT_EQ(progress_line("a.txt", {.bytes = 1384120, .bytes_per_second = 2048}),
            "a.txt                     1.32 MB  2.00 KB/s");
  EXPECT_TRUE(progress_line(name, known[0]).starts_with("星渊剑主-试读合集（完整\u2026 "));
}

TEST(Progress, NothingIsDrawnWhenTheOutputIsNoTerminal) {
  std::istringstream in;
  std::ostringstream out;
  console io(in, out, false);
  progress_meter meter(io, "a.txt", 0, 100);
  meter.update(50);
  meter.finish(100);
  EXPECT_EQ(out.str(), "");
}

TEST(Progress, OnATerminalTheLineIsRedrawnInPlaceAndEndedOnce) {
  std::istringstream in;
  std::ostringstream out;
  console io(in, out, true);
  progress_meter meter(io, "a.txt", 0, 100);
  meter.update(10);
  meter.update(20);  // too soon after the first: not drawn
  meter.finish(100);
  const std::string written = out.str();
  EXPECT_EQ(std::count(written.begin(), written.end(), '\r'), 2) << written;
  EXPECT_TRUE(written.starts_with("\ra.txt                      10.0%")) << written;
  EXPECT_NE(written.find("\ra.txt                     100.0%    100 B /   100 B"),
            std::string::npos)
      << written;
  EXPECT_TRUE(written.ends_with("\n"));
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1);
}

TEST(Progress, TextIsCutToColumnsWithAnEllipsis) {
  EXPECT_EQ(columns_of("a书\u0301\u200D"), 3u);
  EXPECT_EQ(fit_to_columns("abc", 3), "abc");
  EXPECT_EQ(fit_to_columns("abcd", 3), "ab\u2026");
  EXPECT_EQ(fit_to_columns("书书书", 5), "书书\u2026");
  EXPECT_EQ(fit_to_columns("书书书", 4), "书\u2026");
}

}  // namespace
}  // namespace folvanta
