/*
 * Assembles the --version text by asking each linked library for its version at run time, so a
 * shared library replaced after the build shows its own number.
 */
#include "settings/versions.h"

#include <cstdlib>

#include <curl/curl.h>
#include <libxml/parser.h>
#include <unicode/uversion.h>

namespace folvanta {
namespace {

// libxml2 gives its version as one number, 20914 for 2.9.14.
std::string libxml2_version() {
  // strtol stops at the first non-digit, so a suffix after the number is ignored.
  const long number = std::strtol(xmlParserVersion, nullptr, 10);
  // For 20914: 20914 / 10000 is 2, 209 % 100 is 9 and 20914 % 100 is 14.
  return std::to_string(number / 10000) + "." + std::to_string(number / 100 % 100) + "." +
         std::to_string(number % 100);
}

std::string icu_version() {
  UVersionInfo version;
  u_getVersion(version);
  char text[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(version, text);
  return text;
}

// "OpenSSL/3.0.15" as "OpenSSL 3.0.15"; other TLS libraries as libcurl names them.
std::string tls_version(const char* named) {
  // Tested first, since a std::string cannot be made from null.
  if (named == nullptr) return "no TLS library";
  std::string text(named);
  if (const std::size_t slash = text.find('/'); slash != text.npos) text[slash] = ' ';
  return text;
}

}  // namespace

std::string version_text(std::string_view program_version, std::string_view built_in_origin) {
  // libcurl owns this static data; it is not freed here.
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  std::string text = "folvanta " + std::string(program_version) + "\n";
  text += "built for " + std::string(built_in_origin) + "\n";
  text += "libcurl " + std::string(curl->version) + "\n";
  text += tls_version(curl->ssl_version) + "\n";
  text += "libxml2 " + libxml2_version() + "\n";
  text += "ICU " + icu_version();
  return text;
}

}  // namespace folvanta
