#include "ebook/book_identity.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <stdexcept>

// SHA-1's own functions, which OpenSSL 3 marks as old: the EVP interface would load OpenSSL's
// configuration and providers first, 2.3 MB of memory for one hash of the book.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include "ebook/unicode_text.h"
#include "text/ascii.h"

namespace folvanta::ebook {
namespace {

// The namespace of our book identifiers, chosen once at random.
constexpr std::array<unsigned char, 16> book_namespace{
    0xa5, 0x5a, 0xe9, 0x0f, 0x12, 0xca, 0x4b, 0xbf, 0xb0, 0xc9, 0x11, 0x7e, 0x6b, 0x94, 0x31, 0x41};

// Common characters by script, pair by pair: 這/这, 們/们…; a text in one script uses the one
// column and hardly ever the other.
constexpr std::u32string_view traditional_only =
    U"這們來說時會為對國學發經還點開過長現個沒麼讓聽見話門問間東車馬風頭無與樣邊動種氣聲體實";
constexpr std::u32string_view simplified_only =
    U"这们来说时会为对国学发经还点开过长现个没么让听见话门问间东车马风头无与样边动种气声体实";
static_assert(traditional_only.size() == simplified_only.size());

// The script is plain within the first pages.
constexpr std::size_t script_sample_size = 256 * 1024;

}  // namespace

std::string text_identifier(std::string_view text) {
  std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
  SHA_CTX context;
  const bool hashed = SHA1_Init(&context) == 1 &&
                      SHA1_Update(&context, book_namespace.data(), book_namespace.size()) == 1 &&
                      SHA1_Update(&context, text.data(), text.size()) == 1 &&
                      SHA1_Final(digest.data(), &context) == 1;
  if (!hashed) throw std::runtime_error("SHA-1 不可用");

  digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x50);  // version 5
  digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string identifier = "urn:uuid:";
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) identifier.push_back('-');
    identifier.push_back(lower_hex_digits[digest[i] >> 4]);
    identifier.push_back(lower_hex_digits[digest[i] & 0x0F]);
  }
  return identifier;
}

std::string chinese_language_tag(std::string_view text) {
  std::size_t traditional = 0;
  std::size_t simplified = 0;
  text_cursor cursor(text.substr(0, script_sample_size));
  while (!cursor.done()) {
    const auto c = static_cast<char32_t>(cursor.next());
    if (c < 0x4E00) continue;
    traditional += traditional_only.find(c) != std::u32string_view::npos;
    simplified += simplified_only.find(c) != std::u32string_view::npos;
  }
  return traditional > simplified ? "zh-Hant" : "zh-Hans";
}

std::string modified_timestamp(std::int64_t seconds_since_epoch) {
  const auto seconds = static_cast<std::time_t>(seconds_since_epoch);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace folvanta::ebook
