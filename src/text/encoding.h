#pragma once

#include <string>
#include <string_view>

namespace folvanta {

// The encodings a site's pages and queries may use.
enum class text_encoding { utf8, gb18030 };

// `bytes` in `encoding` as valid UTF-8: what cannot be read becomes U+FFFD.
std::string decode_text(std::string_view bytes, text_encoding encoding);
// UTF-8 `text` as bytes of `encoding`.
std::string encode_text(std::string_view text, text_encoding encoding);

}  // namespace folvanta
