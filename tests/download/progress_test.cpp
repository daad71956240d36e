// The progress line: sizes people read, fields that keep their width, a line that never wraps
// whatever the terminal's width, and a speed shown only once there is enough to measure it.
#include "download/progress.h"

#include <gtest/gtest.h>

#include "console/text.h"
#include "text/unicode.h"

namespace folvanta {
namespace {

using namespace std::chrono_literals;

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

transfer_snapshot snapshot(std::string name, std::uint64_t bytes,
                           std::optional<std::uint64_t> total, std::optional<double> rate,
                           bool resumed = false) {
  transfer_snapshot s;
  s.name = std::move(name);
  s.bytes = bytes;
  s.total = total;
  s.bytes_per_second = rate;
  s.resumed = resumed;
  return s;
}

TEST(Progress, OnAnEightyColumnTerminalTheLineKeepsItsWidthAndItsFields) {
  const std::string name = "星渊剑主-试读合集（完整版，含番外与后记）.txt";
  const transfer_snapshot known[] = {
      snapshot(name, 0, 2768240, std::nullopt),
      snapshot(name, 1024, 2768240, 100),
      snapshot(name, 1384120, 2768240, 512 * 1024),
      snapshot(name, 2768240, 2768240, 300.0 * 1024 * 1024),
  };
  const std::size_t width = columns_of(progress_line(known[0], 80));
  EXPECT_LE(width, 79u);
  for (const transfer_snapshot& state : known) {
    EXPECT_EQ(columns_of(progress_line(state, 80)), width) << progress_line(state, 80);
  }
  EXPECT_EQ(progress_line(snapshot("a.txt", 1384120, 2768240, 512 * 1024), 80),
            "a.txt                      50.0%  1.32 MB / 2.64 MB   512 KB/s  剩余    0:03");
  EXPECT_EQ(progress_line(snapshot("a.txt", 0, 2768240, 0), 80),
            "a.txt                       0.0%      0 B / 2.64 MB      0 B/s  剩余   --:--");
  EXPECT_EQ(progress_line(snapshot("a.txt", 1384120, std::nullopt, 2048), 80),
            "a.txt                     1.32 MB  2.00 KB/s");
  EXPECT_TRUE(progress_line(known[0], 80).starts_with("星渊剑主-试读合集（完整\u2026 "));
  // An unknown width is taken as 80.
  EXPECT_EQ(progress_line(known[2], 0), progress_line(known[2], 80));
}

TEST(Progress, NoSpeedOrTimeLeftIsGuessedBeforeThereIsARate) {
  EXPECT_EQ(progress_line(snapshot("a.txt", 1024, 2768240, std::nullopt), 80),
            "a.txt                       0.0%  1.00 KB / 2.64 MB       --/s  剩余   --:--");
  EXPECT_EQ(progress_line(snapshot("a.txt", 2768240, 2768240, std::nullopt), 80),
            "a.txt                     100.0%  2.64 MB / 2.64 MB       --/s  剩余    0:00");
}

TEST(Progress, AResumedTransferSaysSo) {
  EXPECT_EQ(progress_line(snapshot("a.txt", 2621440, 7696548, 300 * 1024, true), 120),
            "a.txt                      34.1%  续传 2.50 MB / 7.34 MB   300 KB/s  剩余    0:17");
}

TEST(Progress, AtAnyWidthTheLineStaysOneLineCuttingTheNameFirstThenTheFigures) {
  const std::string name = "星渊剑主-试读合集（完整版，含番外与后记）.txt";
  const transfer_snapshot states[] = {
      snapshot(name, 1384120, 2768240, 512 * 1024),
      snapshot(name, 1384120, 2768240, 512 * 1024, true),
      snapshot(name, 1384120, std::nullopt, 512 * 1024),
      snapshot(name, 2768240, 2768240, std::nullopt),
  };
  for (const std::size_t columns : {120u, 80u, 60u, 40u, 20u, 5u, 1u}) {
    for (const transfer_snapshot& state : states) {
      const std::string line = progress_line(state, columns);
      EXPECT_LT(columns_of(line), columns) << columns << ": " << line;
      EXPECT_EQ(line.find('\n'), std::string::npos);
    }
  }
  const transfer_snapshot& middle = states[0];
  // 60 columns: the name is cut, then time left goes; the speed stays.
  EXPECT_EQ(progress_line(middle, 60),
            "星渊剑主-试读合集（…    50.0%  1.32 MB / 2.64 MB   512 KB/s");
  // 40 columns: the speed goes too, and the name keeps what is left.
  EXPECT_EQ(progress_line(middle, 40), "星渊剑主-试…   50.0%  1.32 MB / 2.64 MB");
  // Wide terminals change nothing: the name keeps its 24 columns.
  EXPECT_EQ(progress_line(middle, 120), progress_line(middle, 80));
}

// A batch's one line: LINKs done of all, bytes and rate; narrower, the rate goes, then the bytes,
// then the count itself is cut, and it never reaches the last column.
TEST(Progress, TheBatchLineFitsAnyWidthDroppingTheRateFirst) {
  EXPECT_EQ(batch_progress_line(3, 50, 12900000, 2202009.6, 80), "已完成 3/50  12.3 MB  2.10 MB/s");
  EXPECT_EQ(batch_progress_line(0, 50, 0, std::nullopt, 0), "已完成 0/50      0 B       --/s");
  EXPECT_EQ(batch_progress_line(3, 50, 12900000, 2202009.6, 25), "已完成 3/50  12.3 MB");
  EXPECT_EQ(batch_progress_line(3, 50, 12900000, 2202009.6, 14), "已完成 3/50");
  for (const std::size_t columns : {80u, 30u, 12u, 5u, 1u}) {
    const std::string line = batch_progress_line(10000, 10000, 1ull << 40, 1e9, columns);
    EXPECT_LT(columns_of(line), columns) << columns << ": " << line;
  }
}

TEST(Progress, TheTrackerShowsAtOnceThenAtMostTenTimesASecond) {
  const progress_tracker::time_point start;
  progress_tracker tracker("a.txt", 0, 1000, false);
  EXPECT_TRUE(tracker.update(0, start));
  EXPECT_FALSE(tracker.update(10, start + 50ms));
  EXPECT_TRUE(tracker.update(20, start + 100ms));
  EXPECT_FALSE(tracker.update(30, start + 150ms));
  const transfer_snapshot last = tracker.finish(1000, start + 160ms);  // always shown
  EXPECT_EQ(last.bytes, 1000u);
  EXPECT_EQ(last.total, 1000u);
  EXPECT_EQ(last.name, "a.txt");
}

TEST(Progress, TheFirstRateComesAfterHalfASecondOfDataAndLeavesTheFirstBurstOut) {
  const progress_tracker::time_point start;
  progress_tracker tracker("a.txt", 5000, 100000, true);
  // Waiting for the first data counts for nothing.
  EXPECT_EQ(tracker.update(5000, start + 2s)->bytes_per_second, std::nullopt);
  // A burst that had waited in a buffer: 8 MB in no time.
  const auto burst = tracker.update(5000 + 8000, start + 2s + 100ms);
  EXPECT_EQ(burst->bytes_per_second, std::nullopt);
  EXPECT_TRUE(burst->resumed);
  EXPECT_EQ(tracker.update(14000, start + 2s + 500ms)->bytes_per_second, std::nullopt);
  // Half a second after the first data: what came since, over that time.
  const auto measured = tracker.update(13000 + 1000, start + 2s + 600ms);
  ASSERT_TRUE(measured->bytes_per_second);
  EXPECT_DOUBLE_EQ(*measured->bytes_per_second, 1000 / 0.5);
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
