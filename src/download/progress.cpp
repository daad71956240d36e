/*
 * Turns byte counts into one-line progress text for a terminal. A progress_tracker is fed byte
 * counts and times by its caller, never reading a clock itself, and hands back a snapshot when a
 * redraw is due, with a rate measured since the first data. progress_line turns a snapshot into
 * figures ordered by importance and drops them from the end until the line fits, giving the name
 * what room is left. batch_progress_line does the same for many saves at once, with a rate its
 * caller worked out.
 */
#include "download/progress.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "text/unicode.h"

namespace folvanta {
namespace {

using namespace std::chrono_literals;

// Holds back update() only; finish() ignores it.
constexpr auto redraw_interval = 100ms;
// No speed is shown before this much data time: the first pieces come in a burst.
constexpr auto first_rate_after = 500ms;
constexpr std::size_t name_columns = 24;
// The name is cut down to this before any figure is left out.
constexpr std::size_t shortest_name = 10;
constexpr std::size_t assumed_columns = 80;

// `pattern` must hold exactly one conversion, for a double; snprintf cuts the result at 31
// characters.
std::string format(const char* pattern, double value) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Counts bytes, so it suits ASCII text such as sizes and times; pad_right counts terminal columns,
// as a name may hold any characters.
std::string pad_left(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string pad_right(std::string text, std::size_t columns) {
  const std::size_t used = columns_of(text);
  if (used < columns) text.append(columns - used, ' ');
  return text;
}

// "m:ss", or "h:mm:ss" from an hour on; "--:--" when it cannot be told.
std::string format_duration(double seconds) {
  // Runs before the cast to long, which is undefined for NaN or infinity. A negative value is how
  // figures() says the time is unknown.
  if (!std::isfinite(seconds) || seconds < 0 || seconds > 99 * 3600) return "--:--";
  // Rounded up, so 0:00 appears only when nothing is left. The hour is tested on the rounded
  // value: 3599.5 becomes 3600 and shows as 1:00:00, not 60:00.
  const auto whole = static_cast<long>(std::ceil(seconds));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  }
  return text;
}

// The figures after the name, each with the blanks before it: the ones that matter most first.
std::vector<std::string> figures(const transfer_snapshot& s) {
  const std::string resumed = s.resumed ? "续传 " : "";
  const std::string speed = pad_left(
      s.bytes_per_second
          ? format_size(static_cast<std::uint64_t>(std::max(0.0, *s.bytes_per_second))) + "/s"
          : "--/s",
      9);
  // Without a total there is no percentage and no time left, so two figures remain instead of
  // three.
  if (!s.total) return {"  " + resumed + pad_left(format_size(s.bytes), 7), "  " + speed};
  const std::uint64_t total = *s.total;
  // An empty file counts as complete, which avoids 0/0; more bytes than announced still show as
  // 100%.
  const double fraction =
      total == 0 ? 1.0 : std::min(1.0, static_cast<double>(s.bytes) / static_cast<double>(total));
  // Testing for completion first keeps the unsigned `total - s.bytes` from wrapping. A missing or
  // zero rate gives -1, shown as "--:--".
  const double left = s.bytes >= total ? 0.0
                      : s.bytes_per_second && *s.bytes_per_second > 0
                          ? static_cast<double>(total - s.bytes) / *s.bytes_per_second
                          : -1.0;
  return {"  " + pad_left(format("%.1f%%", fraction * 100), 6) + "  " + resumed +
              pad_left(format_size(s.bytes), 7) + " / " + pad_left(format_size(total), 7),
          "  " + speed, "  剩余 " + pad_left(format_duration(left), 7)};
}

}  // namespace

std::string format_size(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
  auto value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // Rounding decides the unit: 1023.96 KB shows as "1.00 MB", not "1024 KB".
  while (value >= 1023.5 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  // The limits sit where rounding would add a digit: 9.996 under "%.2f" would print as 10.00, so
  // it takes "%.1f" and prints as 10.0.
  const char* pattern = value < 9.995 ? "%.2f " : value < 99.95 ? "%.1f " : "%.0f ";
  return format(pattern, value) + units[unit];
}

std::string progress_line(const transfer_snapshot& snapshot, std::size_t columns) {
  // The last column stays free: a line that reaches it wraps on some terminals.
  const std::size_t room = (columns == 0 ? assumed_columns : columns) - 1;
  if (room == 0) return {};
  std::vector<std::string> shown = figures(snapshot);
  // Measured anew after each dropped figure, in columns: the Chinese labels take more bytes than
  // columns.
  const auto figures_width = [&] {
    std::size_t width = 0;
    for (const std::string& figure : shown) width += columns_of(figure);
    return width;
  };
  while (shown.size() > 1 && figures_width() + shortest_name > room) shown.pop_back();
  const std::size_t rest = figures_width();
  // If the figures take 52 of 79 columns, 27 are left and the name gets its full 24. When they
  // fill the room the name gets none, and the unsigned subtraction is not reached.
  const std::size_t name = rest < room ? std::min(name_columns, room - rest) : 0;
  // Cutting and then padding puts the figures at the same column whatever the name's length.
  std::string line = name == 0 ? "" : pad_right(fit_to_columns(snapshot.name, name), name);
  for (const std::string& figure : shown) line += figure;
  // Narrower than any layout: cut the line itself.
  return columns_of(line) > room ? fit_to_columns(line, room) : line;
}

std::string batch_progress_line(std::size_t done, std::size_t total, std::uint64_t bytes,
                                std::optional<double> bytes_per_second, std::size_t columns) {
  const std::size_t room = (columns == 0 ? assumed_columns : columns) - 1;
  if (room == 0) return {};
  // A negative rate is raised to 0 first, since converting a negative double to an unsigned
  // integer is undefined.
  const std::string speed =
      bytes_per_second
          ? format_size(static_cast<std::uint64_t>(std::max(0.0, *bytes_per_second))) + "/s"
          : "--/s";
  std::vector<std::string> shown = {"已完成 " + std::to_string(done) + "/" + std::to_string(total),
                                    "  " + pad_left(format_size(bytes), 7),
                                    "  " + pad_left(speed, 9)};
  std::string line;
  for (const std::string& figure : shown) line += figure;
  // The rate goes first, then the bytes; the count of finished saves stays, and is itself cut only
  // when it is too wide alone.
  while (shown.size() > 1 && columns_of(line) > room) {
    shown.pop_back();
    line.clear();
    for (const std::string& figure : shown) line += figure;
  }
  return columns_of(line) > room ? fit_to_columns(line, room) : line;
}

progress_tracker::progress_tracker(std::string_view name, std::uint64_t bytes,
                                   std::optional<std::uint64_t> total, bool resumed)
    : name_(name), start_bytes_(bytes), total_(total), resumed_(resumed) {}

// The start of the data is noted before the redraw check, so a piece that arrives between two
// redraws still sets the base for the rate. The first call is always due, as nothing has been
// shown yet.
std::optional<transfer_snapshot> progress_tracker::update(std::uint64_t bytes, time_point now) {
  if (!first_data_ && bytes > start_bytes_) {
    first_data_ = now;
    first_bytes_ = bytes;
  }
  if (last_shown_ && now - *last_shown_ < redraw_interval) return std::nullopt;
  return snapshot(bytes, now);
}

transfer_snapshot progress_tracker::finish(std::uint64_t bytes, time_point now) {
  return snapshot(bytes, now);
}

// Restarts the redraw interval, so calls that update() turns away do not push the next redraw
// back.
transfer_snapshot progress_tracker::snapshot(std::uint64_t bytes, time_point now) {
  last_shown_ = now;
  transfer_snapshot shown;
  shown.name = name_;
  shown.bytes = bytes;
  shown.total = total_;
  shown.resumed = resumed_;
  // An average since the first data, not a recent speed: 1000 bytes at first and 5000 two seconds
  // later give 2000 bytes per second. The minimum wait also rules out division by zero. `bytes`
  // must not fall below first_bytes_, as the subtraction is unsigned.
  if (first_data_ && now - *first_data_ >= first_rate_after) {
    const std::chrono::duration<double> elapsed = now - *first_data_;
    shown.bytes_per_second = static_cast<double>(bytes - first_bytes_) / elapsed.count();
  }
  return shown;
}

}  // namespace folvanta
