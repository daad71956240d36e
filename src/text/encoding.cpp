/*
 * Converts text between UTF-8 and the encoding a caller names. GB18030 goes through ICU in both
 * directions, with converters opened for one call and closed by their owner; UTF-8 needs no
 * converter. ICU failures are thrown as runtime_error, whereas unreadable bytes are replaced.
 */
#include "text/encoding.h"

#include <memory>
#include <stdexcept>

#include <unicode/ucnv.h>

#include "text/unicode.h"

namespace folvanta {
namespace {

struct converter_deleter {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using converter = std::unique_ptr<UConverter, converter_deleter>;

converter open_converter(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  converter opened(ucnv_open(name, &status));
  if (U_FAILURE(status)) throw std::runtime_error(std::string("no converter for ") + name);
  return opened;
}

// `bytes` converted from the encoding of `from` to that of `to`; ICU writes each unreadable
// sequence as the target's substitute (U+FFFD in UTF-8).
std::string convert(std::string_view bytes, const char* from, const char* to) {
  if (bytes.empty()) return {};
  const converter source = open_converter(from);
  const converter target = open_converter(to);
  // Room for four output bytes per input byte; running out would be a failure and throw below.
  std::string out(bytes.size() * 4 + 16, '\0');
  UErrorCode status = U_ZERO_ERROR;
  char* written = out.data();
  const char* read = bytes.data();
  // The null pivot arguments make ICU use its own buffer, which it allows only when the input is
  // flushed in one call, as the last `true` says.
  ucnv_convertEx(target.get(), source.get(), &written, out.data() + out.size(), &read,
                 bytes.data() + bytes.size(), nullptr, nullptr, nullptr, nullptr, true, true,
                 &status);
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  out.resize(static_cast<std::size_t>(written - out.data()));
  return out;
}

}  // namespace

std::string decode_text(std::string_view bytes, text_encoding encoding) {
  if (encoding == text_encoding::gb18030) return to_valid_utf8(convert(bytes, "GB18030", "UTF-8"));
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return to_valid_utf8(bytes);
}

std::string encode_text(std::string_view text, text_encoding encoding) {
  if (encoding == text_encoding::gb18030) return convert(text, "UTF-8", "GB18030");
  // UTF-8 is copied unchecked, so ill-formed input stays ill-formed.
  return std::string(text);
}

}  // namespace folvanta
