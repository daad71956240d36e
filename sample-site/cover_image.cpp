#include "cover_image.h"

#include <array>
#include <cstdint>

namespace folvanta::sample {
namespace {

constexpr int width = 120;
constexpr int height = 160;
constexpr int block = 8;

struct ycbcr {
  int y, cb, cr;
};

ycbcr from_rgb(int r, int g, int b) {
  const auto round = [](double v) { return static_cast<int>(v + 0.5); };
  return {round(0.299 * r + 0.587 * g + 0.114 * b),
          round(128 - 0.168736 * r - 0.331264 * g + 0.5 * b),
          round(128 + 0.5 * r - 0.418688 * g - 0.081312 * b)};
}

// Bits into bytes, most significant first, with the 0x00 that JPEG puts after every 0xFF.
class bit_writer {
 public:
  explicit bit_writer(std::string& out) : out_(out) {}
  void put(std::uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      current_ = static_cast<std::uint8_t>((current_ << 1) | ((bits >> i) & 1));
      if (++filled_ == 8) flush_byte();
    }
  }
  void finish() {
    while (filled_ != 0) put(1, 1);  // padded with ones
  }

 private:
  void flush_byte() {
    out_ += static_cast<char>(current_);
    if (current_ == 0xFF) out_ += '\0';
    current_ = 0;
    filled_ = 0;
  }
  std::string& out_;
  std::uint8_t current_ = 0;
  int filled_ = 0;
};

void put_marker(std::string& out, std::uint8_t marker, const std::string& body) {
  const std::size_t length = body.size() + 2;
  out += {'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
          static_cast<char>(length & 0xFF)};
  out += body;
}

// The standard table for DC differences (ITU T.81, Annex K.3): code lengths, then the categories.
constexpr std::array<std::uint8_t, 16> dc_lengths{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};

// The DC code of each category under that table.
std::pair<std::uint32_t, int> dc_code(int category) {
  std::uint32_t code = 0;
  int symbol = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int n = 0; n < dc_lengths[length - 1]; ++n, ++symbol, ++code) {
      if (symbol == category) return {code, length};
    }
    code <<= 1;
  }
  return {0, 0};
}

// Every block is one colour, so each holds a DC value alone: the difference from the block before
// in the same component, then end-of-block (the AC table's only code, "0").
void put_block(bit_writer& bits, int value, int& previous) {
  const int difference = value - previous;
  previous = value;
  int category = 0;
  for (int magnitude = difference < 0 ? -difference : difference; magnitude != 0; magnitude >>= 1) {
    ++category;
  }
  const auto [code, length] = dc_code(category);
  bits.put(code, length);
  if (category != 0) {
    const int extra = difference < 0 ? difference + (1 << category) - 1 : difference;
    bits.put(static_cast<std::uint32_t>(extra), category);
  }
  bits.put(0, 1);
}

std::string headers() {
  std::string out = "\xFF\xD8";
  put_marker(out, 0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
  // One quantisation table: 8 for DC, so a block's DC value is its level less 128.
  std::string quantisation(65, '\x01');
  quantisation[0] = '\0';
  quantisation[1] = '\x08';
  put_marker(out, 0xDB, quantisation);
  const std::string size{static_cast<char>(height >> 8), static_cast<char>(height & 0xFF),
                         static_cast<char>(width >> 8), static_cast<char>(width & 0xFF)};
  put_marker(out, 0xC0, "\x08" + size + std::string("\x03\x01\x11\0\x02\x11\0\x03\x11\0", 10));
  std::string tables(1, '\0');
  for (const std::uint8_t length : dc_lengths) tables += static_cast<char>(length);
  for (char category = 0; category < 12; ++category) tables += category;
  tables += std::string("\x10\x01", 2) + std::string(15, '\0') + '\0';  // AC: end-of-block only
  put_marker(out, 0xC4, tables);
  put_marker(out, 0xDA, std::string("\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00", 10));
  return out;
}

}  // namespace

std::string cover_path(const book& item) {
  return "/covers/" + item.id + ".jpg";
}

std::string cover_jpeg(const book& item) {
  // FNV-1a of the id: the same colours on every system.
  std::uint32_t seed = 2166136261u;
  for (const char ch : item.id) seed = (seed ^ static_cast<std::uint8_t>(ch)) * 16777619u;
  const int r = 60 + static_cast<int>(seed % 150);
  const int g = 60 + static_cast<int>((seed >> 8) % 150);
  const int b = 60 + static_cast<int>((seed >> 16) % 150);
  // A frame a shade darker, and a light plate across the middle where a title would go.
  const ycbcr ground = from_rgb(r, g, b);
  const ycbcr frame = from_rgb(r / 2, g / 2, b / 2);
  const ycbcr plate = from_rgb(240, 232, 214);

  std::string out = headers();
  bit_writer bits(out);
  std::array<int, 3> previous{};
  for (int row = 0; row < height / block; ++row) {
    for (int column = 0; column < width / block; ++column) {
      const bool edge =
          row == 0 || column == 0 || row == height / block - 1 || column == width / block - 1;
      const bool middle = row >= 8 && row <= 11 && column >= 2 && column <= 12;
      const ycbcr& colour = edge ? frame : middle ? plate : ground;
      put_block(bits, colour.y - 128, previous[0]);
      put_block(bits, colour.cb - 128, previous[1]);
      put_block(bits, colour.cr - 128, previous[2]);
    }
  }
  bits.finish();
  return out + "\xFF\xD9";
}

}  // namespace folvanta::sample
