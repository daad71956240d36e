#include "download/progress.h"

#include <cmath>
#include <cstdio>

#include "text/unicode.h"

namespace folvanta {
namespace {

using namespace std::chrono_literals;

constexpr auto redraw_interval = 100ms;
constexpr std::size_t name_columns = 24;

std::string format(const char* pattern, double value) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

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
  if (!std::isfinite(seconds) || seconds < 0 || seconds > 99 * 3600) return "--:--";
  const auto whole = static_cast<long>(std::ceil(seconds));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  }
  return text;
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
  const char* pattern = value < 9.995 ? "%.2f " : value < 99.95 ? "%.1f " : "%.0f ";
  return format(pattern, value) + units[unit];
}

std::string progress_line(std::string_view name, const transfer_state& state) {
  std::string line = pad_right(fit_to_columns(name, name_columns), name_columns);
  const std::string speed = pad_left(
      format_size(static_cast<std::uint64_t>(std::max(0.0, state.bytes_per_second))) + "/s", 9);
  if (!state.total) {
    return line + "  " + pad_left(format_size(state.bytes), 7) + "  " + speed;
  }
  const std::uint64_t total = *state.total;
  const double fraction =
      total == 0 ? 1.0
                 : std::min(1.0, static_cast<double>(state.bytes) / static_cast<double>(total));
  const double left = state.bytes >= total ? 0.0
                      : state.bytes_per_second > 0
                          ? static_cast<double>(total - state.bytes) / state.bytes_per_second
                          : -1.0;
  return line + "  " + pad_left(format("%.1f%%", fraction * 100), 6) + "  " +
         pad_left(format_size(state.bytes), 7) + " / " + pad_left(format_size(total), 7) + "  " +
         speed + "  剩余 " + pad_left(format_duration(left), 7);
}

progress_meter::progress_meter(console& io, std::string_view name, std::uint64_t start_bytes,
                               std::optional<std::uint64_t> total)
    : io_(io), name_(name), start_bytes_(start_bytes), total_(total) {}

void progress_meter::update(std::uint64_t bytes) {
  if (!io_.is_terminal()) return;
  const auto now = std::chrono::steady_clock::now();
  if (last_drawn_ && now - *last_drawn_ < redraw_interval) return;
  draw(bytes, now);
}

void progress_meter::finish(std::uint64_t bytes) {
  if (!io_.is_terminal()) return;
  draw(bytes, std::chrono::steady_clock::now());
  io_.write_line("");
}

void progress_meter::draw(std::uint64_t bytes, std::chrono::steady_clock::time_point now) {
  last_drawn_ = now;
  const std::chrono::duration<double> elapsed = now - started_;
  transfer_state state{.bytes = bytes, .total = total_};
  if (elapsed.count() > 0 && bytes > start_bytes_) {
    state.bytes_per_second = static_cast<double>(bytes - start_bytes_) / elapsed.count();
  }
  io_.redraw_line(progress_line(name_, state));
}

}  // namespace folvanta
