#pragma once
// What the settings' readers share: where a value came from, how one is refused, and what the
// command line and the config file each gave. For settings/ alone.
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "settings/address_rules.h"
#include "settings/pace_options.h"
#include "settings/run_settings.h"
#include "text/ascii.h"

namespace folvanta {

// A setting that cannot be used; what() is the one line that says where and why.
class usage_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Control characters from a variable or a file would break the one error line.
inline std::string escaped_line(std::string_view text) {
  std::string line;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      line.append({'\\', 'x', upper_hex_digits[byte >> 4], upper_hex_digits[byte & 0xF]});
    } else {
      line.push_back(ch);
    }
  }
  return line;
}

// One setting as one source gives it.
struct given_value {
  std::string value;
  std::string source;       // "--site", "FOLVANTA_SITE" or "FILE:LINE: site", for messages
  bool is_address = false;  // a user name and password in it are never shown
};

[[noreturn]] inline void refuse(const given_value& given, std::string_view problem) {
  const std::string shown = given.is_address ? without_credentials(given.value) : given.value;
  throw usage_error(given.source + ": '" + escaped_line(shown) + "': " + std::string(problem));
}

// The settings that are text, by their three names.
struct text_setting {
  const char* flag;
  const char* variable;
  const char* key;
  const char* type_name;
  const char* help;
};
inline constexpr text_setting site_setting{"--site", "FOLVANTA_SITE", "site", "ORIGIN",
                                           "the site to browse, https://host[:port]"};
inline constexpr text_setting ca_file_setting{"--ca-file", "FOLVANTA_CA_FILE", "ca_file", "PEM",
                                              "trust only the CA certificates in this file"};
inline constexpr text_setting download_dir_setting{
    "--download-dir", "FOLVANTA_DOWNLOAD_DIR", "download_dir", "DIR",
    "save picked downloads in this folder, not in the browser"};
inline constexpr text_setting proxy_setting{"--proxy", "FOLVANTA_PROXY", "proxy", "URL",
                                            "reach the site through this proxy: http://,\n"
                                            "https://, socks5:// or socks5h://"};
inline constexpr text_setting layout_setting{"--layout", "FOLVANTA_LAYOUT", "layout", "FILE",
                                             "read where the site keeps what is read from its\n"
                                             "pages from this file (see --print-layout)"};
inline constexpr text_setting epub_chinese_setting{
    "--epub-chinese", "FOLVANTA_EPUB_CHINESE", "epub_chinese", "CONFIG",
    "convert the EPUB made after a save by phrase\n"
    "with OpenCC: s2t, t2s, s2tw, tw2s, s2hk, hk2s,\n"
    "s2twp, tw2sp, t2tw, tw2t, t2hk or hk2t"};
inline constexpr const text_setting* text_settings[] = {
    &site_setting,  &ca_file_setting, &download_dir_setting,
    &proxy_setting, &layout_setting,  &epub_chinese_setting};

inline constexpr const char* prefetch_key = "prefetch";
// A setting that is on or off: a flag, a variable of 1 or 0, a key of true or false.
struct switch_setting {
  const char* flag;
  const char* variable;
  const char* key;
};
inline constexpr switch_setting epub_switch{"--epub", "FOLVANTA_EPUB", "epub"};
inline constexpr switch_setting epub_rar_7z_switch{"--epub-rar-7z", "FOLVANTA_EPUB_RAR_7Z",
                                                   "epub_rar_7z"};
inline constexpr const char* library_key = "library";
inline constexpr const char* library_variable = "FOLVANTA_LIBRARY";

// What the config file says, by key.
struct config_values {
  std::map<std::string, given_value> texts;
  std::optional<bool> prefetch;
  std::map<std::string, given_value> switches;  // by key: "true" or "false", and where it was said
  std::optional<given_value> library;           // a file, or "" for none (`library = false`)
  std::map<std::string, pace_given> pace;
};

// What the command line gave, and the parser that read it.
struct command_line {
  std::map<std::string, std::string> texts;  // by key, only those given
  std::optional<std::string> config;
  bool no_prefetch = false;
  std::map<std::string, bool> switches;  // by key, each flag given
  std::optional<std::string> library;
  bool no_library = false;
  std::optional<check_request> check;
  command_request command;
  std::map<std::string, std::string> pace;  // by key, only those given
};

// The config file at `path`, read and checked key by key; a missing one is nothing unless `named`
// (given by --config). Throws usage_error.
config_values read_config(const std::string& path, bool named, const file_reader& read_file,
                          const environment_lookup& environment);

// Reads the command line. Throws early_exit for --help and --version, usage_error for the rest.
command_line read_command_line(std::span<const char* const> arguments, const build_defaults& build,
                               std::span<const command_syntax> commands);

}  // namespace folvanta
