#include "ebook/text_decoding.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucsdet.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "ebook/large_buffer.h"

namespace folvanta::ebook {
namespace {

// Enough text for the detector and the UTF-16 pattern to be sure, and cheap on any file.
constexpr std::size_t sample_size = 64 * 1024;

using converter = std::unique_ptr<UConverter, detail::converter_closer>;

struct detector_closer {
  void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

// What one code point of the source becomes in clean text: itself, another code point, or
// nothing (-1). `after_cr` carries a carriage return over to the line feed that may follow it.
UChar32 cleaned(UChar32 c, bool& after_cr) {
  const bool follows_cr = std::exchange(after_cr, c == '\r');
  if (c == '\r') return '\n';
  if (c == '\n') return follows_cr ? -1 : '\n';
  if (c == '\t') return ' ';
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF) return -1;
  return c;
}

std::int32_t window(std::string_view text, std::size_t at) {
  return static_cast<std::int32_t>(std::min<std::size_t>(text.size() - at, U8_MAX_LENGTH));
}

struct utf8_census {
  std::size_t multibyte = 0;   // well-formed sequences of two to four bytes
  std::size_t ill_formed = 0;  // maximal ill-formed subsequences
  std::size_t stopped_at = 0;  // where it stopped early, plainly not UTF-8; 0 when it read all
};

// Stops early once the text is plainly not UTF-8, which is enough for every question asked of
// the census.
utf8_census count_utf8(std::string_view text) {
  utf8_census census;
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    std::int32_t length = 0;
    UChar32 c = 0;
    U8_NEXT(text.data() + at, length, window(text, at), c);
    ++(c < 0 ? census.ill_formed : census.multibyte);
    at += static_cast<std::size_t>(length);
    if (census.ill_formed >= 1000 && census.multibyte < census.ill_formed) {
      census.stopped_at = at;
      break;
    }
  }
  return census;
}

bool is_strict_utf8(std::string_view text) {
  return count_utf8(text).ill_formed == 0;
}

// UTF-8 with a few damaged sequences (a file cut in the middle of a character, a flipped
// byte) is still UTF-8: a detector would read the whole book as something else for them.
// GBK read as UTF-8 has about one well-formed sequence to six ill-formed ones.
bool is_damaged_utf8(const utf8_census& census) {
  return census.multibyte >= 20 * census.ill_formed;
}

// Valid UTF-8 only ever shrinks when cleaned, so it is cleaned where it lies.
void clean_utf8_in_place(std::string& text) {
  bool after_cr = false;
  std::size_t write = 0;
  for (std::size_t read = 0; read < text.size();) {
    std::int32_t length = 0;
    UChar32 c = 0;
    U8_NEXT(text.data() + read, length, window(text, read), c);
    const UChar32 kept = cleaned(c, after_cr);
    if (kept == c) {
      std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(read), length,
                  text.begin() + static_cast<std::ptrdiff_t>(write));
      write += static_cast<std::size_t>(length);
    } else if (kept >= 0) {
      text[write++] = static_cast<char>(kept);  // a line feed or a blank
    }
    read += static_cast<std::size_t>(length);
  }
  text.resize(write);
}

// ICU's own substitute may be U+001A for legacy encodings; every bad sequence becomes U+FFFD.
void substitute_replacement_character(const void*, UConverterToUnicodeArgs* arguments, const char*,
                                      int32_t, UConverterCallbackReason reason,
                                      UErrorCode* status) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to replace
  *status = U_ZERO_ERROR;
  static constexpr UChar replacement = 0xFFFD;
  ucnv_cbToUWriteUChars(arguments, &replacement, 1, 0, status);
}

converter open_converter(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  converter opened(ucnv_open(name, &status));
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("无法读取编码 ") + name + ": " + u_errorName(status));
  }
  return opened;
}

std::string convert_to_utf8(std::string_view bytes, const char* encoding) {
  text_converter converter(encoding, bytes.size(), false);
  converter.add(bytes);
  return converter.finish_raw();
}

// Code units that Chinese or English text in UTF-16 is made of: ASCII, general and CJK
// punctuation, kana, CJK ideographs, full-width forms.
bool plausible_unit(std::uint16_t unit) {
  return unit == '\t' || unit == '\n' || unit == '\r' || (unit >= 0x20 && unit < 0x7F) ||
         (unit >= 0xA0 && unit <= 0xFF) || (unit >= 0x2000 && unit <= 0x206F) ||
         (unit >= 0x3000 && unit <= 0x30FF) || (unit >= 0x3400 && unit <= 0x4DBF) ||
         (unit >= 0x4E00 && unit <= 0x9FFF) || (unit >= 0xFF00 && unit <= 0xFFEF);
}

// Text in UTF-16 without a byte order mark, which detectors miss: nearly every code unit of
// one byte order is plausible, and more of them than in the other order.
std::optional<const char*> utf16_by_pattern(std::string_view bytes) {
  const std::size_t units = std::min(bytes.size(), sample_size) / 2;
  if (units == 0) return std::nullopt;
  std::size_t little = 0;
  std::size_t big = 0;
  for (std::size_t i = 0; i < units; ++i) {
    const auto low = static_cast<unsigned char>(bytes[2 * i]);
    const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
    little += plausible_unit(static_cast<std::uint16_t>(high << 8 | low));
    big += plausible_unit(static_cast<std::uint16_t>(low << 8 | high));
  }
  const std::size_t needed = units - units / 20;  // 95 %
  if (little >= needed && little > big) return "UTF-16LE";
  if (big >= needed && big > little) return "UTF-16BE";
  return std::nullopt;
}

// What text without a byte order mark that is not strict UTF-8 is read as.
std::string encoding_past_utf8(std::string_view bytes, const utf8_census& census) {
  if (const auto utf16 = utf16_by_pattern(bytes)) return *utf16;
  if (is_damaged_utf8(census)) return "UTF-8";
  const std::string detected = detect_encoding(bytes);
  // GB18030 reads GBK and GB2312 too; Chinese text that the detector cannot place is most
  // likely in one of them.
  const bool national = detected.empty() || detected == "GBK" || detected == "GB2312";
  return national ? "GB18030" : detected;
}

decoded_text decoded_utf8(std::string bytes, std::size_t skipped) {
  bytes.erase(0, skipped);
  clean_utf8_in_place(bytes);
  return {std::move(bytes), "UTF-8"};
}

decoded_text converted(std::string_view bytes, const char* encoding) {
  text_converter converter(encoding, bytes.size());
  converter.add(bytes);
  return converter.finish();
}

}  // namespace

std::string clean_line(std::string_view text) {
  std::string line = is_strict_utf8(text) ? std::string(text) : convert_to_utf8(text, "UTF-8");
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  clean_utf8_in_place(line);
  return line;
}

std::string detect_encoding(std::string_view sample) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, detector_closer> detector(ucsdet_open(&status));
  if (U_FAILURE(status)) return {};
  sample = sample.substr(0, sample_size);
  ucsdet_setText(detector.get(), sample.data(), static_cast<std::int32_t>(sample.size()), &status);
  std::int32_t count = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
  if (U_FAILURE(status)) return {};
  // Best first. The detector also names encodings that ICU has no converter for (IBM420_ltr…).
  for (std::int32_t i = 0; i < count; ++i) {
    UErrorCode name_status = U_ZERO_ERROR;
    const char* name = ucsdet_getName(matches[i], &name_status);
    if (U_FAILURE(name_status) || name == nullptr) continue;
    UErrorCode open_status = U_ZERO_ERROR;
    converter opened(ucnv_open(name, &open_status));
    if (U_SUCCESS(open_status)) return name;
  }
  return {};
}

decoded_text decode_text(std::string bytes) {
  const std::string_view view(bytes);
  if (view.starts_with("\xEF\xBB\xBF")) {
    if (is_strict_utf8(view.substr(3))) return decoded_utf8(std::move(bytes), 3);
    return converted(view.substr(3), "UTF-8");
  }
  if (view.starts_with("\xFF\xFE")) return converted(view.substr(2), "UTF-16LE");
  if (view.starts_with("\xFE\xFF")) return converted(view.substr(2), "UTF-16BE");
  const utf8_census census = count_utf8(view);
  if (census.ill_formed == 0) return decoded_utf8(std::move(bytes), 0);
  return converted(view, encoding_past_utf8(view, census).c_str());
}

std::optional<std::string> encoding_from_head(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF") || head.starts_with("\xFF\xFE") ||
      head.starts_with("\xFE\xFF")) {
    return std::nullopt;
  }
  const utf8_census census = count_utf8(head);
  // The census of the whole text would stop at the same place: every sequence it read was
  // read whole.
  if (census.stopped_at == 0 || census.stopped_at + U8_MAX_LENGTH > head.size()) {
    return std::nullopt;
  }
  return encoding_past_utf8(head, census);
}

text_converter::text_converter(const std::string& encoding, std::size_t size_hint, bool clean)
    : encoding_(encoding), source_(open_converter(encoding.c_str())), clean_(clean) {
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(source_.get(), substitute_replacement_character, nullptr, nullptr, nullptr,
                      &status);
  // Two bytes of GB18030, Big5 or UTF-16 become at most three of UTF-8.
  const std::size_t room = size_hint + size_hint / 2 + 16;
  reserve_large(text_, room);
  text_.resize(room);
}

text_converter::~text_converter() = default;

void text_converter::add(std::string_view bytes) {
  convert(bytes, false);
}

std::string text_converter::finish_raw() {
  convert({}, true);
  if (lead_ != 0) append(0xFFFD);  // half a surrogate pair at the end
  lead_ = 0;
  text_.resize(written_);
  return std::move(text_);
}

decoded_text text_converter::finish() {
  return {finish_raw(), encoding_};
}

void text_converter::convert(std::string_view bytes, bool flush) {
  if (bytes.empty()) bytes = std::string_view("", 0);  // ICU takes no null source, even empty
  const char* from = bytes.data();
  UErrorCode status = U_ZERO_ERROR;
  do {
    UChar* to = units_.data();
    status = U_ZERO_ERROR;
    ucnv_toUnicode(source_.get(), &to, units_.data() + units_.size(), &from,
                   bytes.data() + bytes.size(), nullptr, flush, &status);
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) {
      throw std::runtime_error("无法按 " + encoding_ + " 读取: " + u_errorName(status));
    }
    put(units_.data(), to);
  } while (status == U_BUFFER_OVERFLOW_ERROR);
}

// UTF-16 from ICU into UTF-8 at once, cleaned on the way: one pass instead of ICU's UTF-8
// converter and a cleaning pass over the whole text.
void text_converter::put(const UChar* unit, const UChar* end) {
  for (; unit != end; ++unit) {
    UChar32 c = *unit;
    if (lead_ != 0) {
      const UChar lead = std::exchange(lead_, 0);
      if (U16_IS_TRAIL(c)) {
        append(U16_GET_SUPPLEMENTARY(lead, c));
        continue;
      }
      append(0xFFFD);
    }
    if (U16_IS_LEAD(c)) {
      lead_ = static_cast<UChar>(c);  // its pair may come in the next piece
      continue;
    }
    append(U16_IS_TRAIL(c) ? 0xFFFD : c);
  }
}

void text_converter::append(UChar32 c) {
  if (clean_ && (c = cleaned(c, after_cr_)) < 0) return;
  if (written_ + U8_MAX_LENGTH > text_.size()) text_.resize(text_.size() + text_.size() / 2);
  U8_APPEND_UNSAFE(text_.data(), written_, c);
}

}  // namespace folvanta::ebook
