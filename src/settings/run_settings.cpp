/*
 * Turns the command line, the environment and the config file into one run_settings, or into an
 * early_exit with the text and status to end with. The command line is read first, because it may
 * name the config file; after that each choose function picks one source for its setting, and
 * settle checks the value and stores it. Problems travel as exceptions from wherever they are
 * found up to parse_run_settings, which makes them a result. The environment and the files are
 * reached through functions passed in, and the last two functions here are the ones that ask the
 * real system.
 */
#include "settings/run_settings.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <vector>

#include "ebook/chinese_script.h"
#include "ebook/conversion_available.h"
#include "platform/arguments.h"
#include "settings/address_rules.h"
#include "settings/certificates.h"
#include "settings/dotted_keys.h"
#include "settings/layout_file.h"
#include "settings/pace_options.h"
#include "settings/setting_sources.h"
#include "settings/versions.h"
#include "text/ascii.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

// The path is kept as the user gave it and handed to read_layout, which puts it at the front of
// its messages.
site_layout read_layout_file(const given_value& given, const file_reader& read_file) {
  // A layout file is a page of keys, as a config file is.
  const file_read file = read_file(given.value, config_file_limit);
  // Both failures are ruled out before the text is used, since for an unreadable file `text` holds
  // the reason and not the content.
  if (file.result == file_read::outcome::missing) refuse(given, "no such file");
  if (file.result == file_read::outcome::unreadable) refuse(given, "cannot read: " + file.text);
  try {
    return read_layout(file.text, given.value);
  } catch (const layout_error& error) {
    // parse_run_settings catches usage_error, not layout_error, so the type has to change here.
    // The message already begins with FILE:LINE and is passed on as it is.
    throw usage_error(error.what());
  }
}

// The value in force for one setting: flag, else variable (an empty one counts as unset), else
// the config file.
std::optional<given_value> choose(const text_setting& setting, const command_line& flags,
                                  const environment_lookup& environment,
                                  const config_values& config) {
  // The source travels with the value, so a later refusal can name the flag, the variable or the
  // place in the config file that gave it.
  std::optional<given_value> chosen;
  if (const auto flag = flags.texts.find(setting.key); flag != flags.texts.end()) {
    chosen = given_value{flag->second, setting.flag};
  } else if (std::optional<std::string> variable = environment(setting.variable);
             variable && !variable->empty()) {
    chosen = given_value{std::move(*variable), setting.variable};
  } else if (const auto key = config.texts.find(setting.key); key != config.texts.end()) {
    chosen = key->second;
  }
  // Compares addresses, so callers must pass the shared setting objects themselves; a copy of
  // site_setting would not be recognised. It is set after the choice so that it holds for each of
  // the three sources.
  if (chosen) chosen->is_address = &setting == &site_setting || &setting == &proxy_setting;
  // Meets an empty flag or config value. An empty variable never gets this far, as it was passed
  // over above.
  if (chosen && chosen->value.empty()) refuse(*chosen, "must not be empty");
  return chosen;
}

// Whether a switch is on: its flag, else its variable (1 or 0), else the file's key. Nothing when
// none says.
std::optional<given_value> choose_switch(const switch_setting& setting, const command_line& flags,
                                         const environment_lookup& environment,
                                         const config_values& config) {
  // A flag that is present but false does not switch anything off; the search goes on to the
  // variable and the file.
  if (const auto flag = flags.switches.find(setting.key);
      flag != flags.switches.end() && flag->second) {
    return given_value{"true", setting.flag};
  }
  if (std::optional<std::string> variable = environment(setting.variable);
      variable && !variable->empty()) {
    // Other spellings such as "yes" or "true" are refused rather than taken as off.
    if (*variable != "1" && *variable != "0") {
      refuse(given_value{std::move(*variable), setting.variable}, "must be 1 or 0");
    }
    // Brought to "true" or "false", the spelling choose_epub compares with. A variable of 0 is an
    // answer of its own and beats a key in the config file that says true.
    return given_value{*variable == "1" ? "true" : "false", setting.variable};
  }
  const auto key = config.switches.find(setting.key);
  return key != config.switches.end() ? std::optional(key->second) : std::nullopt;
}

// Whether saves also make EPUBs (or also read RAR and 7z for them). A build that cannot make them
// refuses the choice now rather than after a download.
bool choose_epub(const switch_setting& setting, const command_line& flags,
                 const environment_lookup& environment, const config_values& config) {
  const std::optional<given_value> chosen = choose_switch(setting, flags, environment, config);
  // An unset or switched-off choice returns before the build is asked, so a config file that says
  // false works with a build that has no converter.
  if (!chosen || chosen->value != "true") return false;
  if (!ebook::conversion_available()) {
    throw usage_error(chosen->source +
                      ": this build cannot make EPUBs (the Windows build has no "
                      "EPUB converter)");
  }
  return true;
}

// How the EPUB after a save converts its script: one of the converter's OpenCC configurations,
// or "" for none. Checked at the start, as the converter's own --chinese is.
std::string choose_epub_chinese(const command_line& flags, const environment_lookup& environment,
                                const config_values& config) {
  const std::optional<given_value> chosen =
      choose(epub_chinese_setting, flags, environment, config);
  if (!chosen) return {};
  // With `if constexpr` the branch not taken is still compiled, as this is no template, but the
  // functions it names need no definition, so a build without the converter can link.
  // conversion_available must therefore stay constexpr.
  if constexpr (!ebook::conversion_available()) {
    throw usage_error(chosen->source +
                      ": this build cannot make EPUBs (the Windows build has no "
                      "EPUB converter)");
  } else {
    if (!ebook::is_chinese_conversion(chosen->value)) {
      // Lists the names the converter knows, with a comma before each but the first, so the
      // message follows the converter's own list.
      std::string known;
      for (const std::string_view name : ebook::chinese_conversions()) {
        known += (known.empty() ? "" : ", ") + std::string(name);
      }
      refuse(*chosen, "unknown OpenCC configuration (one of " + known + ")");
    }
    return chosen->value;
  }
}

// The library's file: --library or --no-library, else FOLVANTA_LIBRARY (empty: none), else the
// file's key, else the data folder's. Empty for no library.
std::string choose_library(const command_line& flags, const environment_lookup& environment,
                           const config_values& config) {
  // --no-library is tested first and so wins over every other source, --library included.
  if (flags.no_library) return {};
  if (flags.library) return *flags.library;
  // Unlike in choose, a variable that is set but empty ends the search here: its empty text is
  // returned and means no library. Testing for empty would let the config file's key take over
  // again.
  if (std::optional<std::string> variable = environment(library_variable)) return *variable;
  if (config.library) return config.library->value;
  return library_file_location(environment).value_or("");
}

// The CA file's certificates, read once here so that what was checked is what is trusted.
std::string read_certificates(const given_value& ca_file, const file_reader& read_file) {
  // The text that passes the certificate test below is the text returned; the file is not opened a
  // second time, so a change on disk between the two cannot matter.
  const file_read file = read_file(ca_file.value, ca_file_limit);
  if (file.result == file_read::outcome::missing) refuse(ca_file, "no such file");
  if (file.result == file_read::outcome::unreadable) refuse(ca_file, "cannot read: " + file.text);
  if (!holds_pem_certificate(file.text)) refuse(ca_file, "holds no PEM certificate");
  return file.text;
}

// Builds the settings in an order that matters in two places: the config file before any choice,
// and the site's origin before the CA file. The first bad value ends it, so one problem is
// reported at a time.
run_settings settle(std::span<const char* const> arguments, const environment_lookup& environment,
                    const file_reader& read_file, const build_defaults& build,
                    std::span<const command_syntax> commands) {
  const command_line flags = read_command_line(arguments, build, commands);
  config_values config;
  if (flags.config) {
    // An empty --config is refused instead of falling back to the usual place, which would quietly
    // use a file the user did not name.
    if (flags.config->empty()) throw usage_error("--config: '': must not be empty");
    config = read_config(*flags.config, true, read_file, environment);
  } else if (const auto path = config_file_location(environment)) {
    // The false tells read_config that the user did not name this file. Where there is no config
    // folder at all, `config` stays empty and the other sources decide.
    config = read_config(*path, false, read_file, environment);
  }

  run_settings settings;
  settings.site.origin = build.origin;
  if (const auto site = choose(site_setting, flags, environment, config)) {
    const checked_value origin = check_origin(site->value);
    if (!origin.usable()) refuse(*site, origin.problem);
    // The value check_origin returns is stored, not the text as given; the comparison with the
    // build's origin below relies on it.
    settings.site.origin = origin.value;
  }
  std::optional<given_value> ca_file = choose(ca_file_setting, flags, environment, config);
  // Needs the origin settled above. A user's own CA file wins in any case; the build's is used if
  // the site is still the build's, also when the user gave that same origin.
  if (!ca_file && settings.site.origin == build.origin && !build.ca_file.empty()) {
    // The build's trust belongs to the build's site only.
    ca_file = given_value{build.ca_file, "the build's CA file"};
  }
  if (ca_file) settings.site.ca_certificates = read_certificates(*ca_file, read_file);
  if (const auto download_dir = choose(download_dir_setting, flags, environment, config)) {
    settings.download_dir = download_dir->value;
  }
  if (const auto proxy = choose(proxy_setting, flags, environment, config)) {
    const checked_value checked = check_proxy(proxy->value);
    if (!checked.usable()) refuse(*proxy, checked.problem);
    settings.site.proxy = checked.value;
  }
  // Either side can turn prefetching off: the flag, or `false` in the config file. With neither it
  // is on, and no flag here turns it back on against the file.
  settings.site.prefetch = !flags.no_prefetch && config.prefetch.value_or(true);
  const auto layout = choose(layout_setting, flags, environment, config);
  // Without a layout setting no layout file is read and the built-in layout is copied.
  settings.layout = layout ? read_layout_file(*layout, read_file) : built_in_layout();
  settings.check = flags.check;
  settings.command = flags.command;
  settings.epub = choose_epub(epub_switch, flags, environment, config);
  settings.epub_rar_7z = choose_epub(epub_rar_7z_switch, flags, environment, config);
  settings.epub_chinese = choose_epub_chinese(flags, environment, config);
  settings.library = choose_library(flags, environment, config);
  const auto pace = settle_pace(flags.pace, environment, config.pace);
  // The pace functions have their own type for a value and its source; both are put into a
  // given_value so the refusal goes the way of the others. refuse does not come back, which the
  // dereference below depends on.
  if (!pace)
    refuse({pace.failure().given.value, pace.failure().given.source}, pace.failure().problem);
  settings.pace = *pace;
  return settings;
}

}  // namespace

// The way in for callers: a bad setting comes back as a value, not as an exception. Exceptions of
// other types pass through.
std::variant<run_settings, early_exit> parse_run_settings(
    std::span<const char* const> arguments, const environment_lookup& environment,
    const file_reader& read_file, const build_defaults& build,
    std::span<const command_syntax> commands) {
  try {
    return settle(arguments, environment, read_file, build, commands);
  } catch (const early_exit& exit) {
    // Already carries its own text and status, so it is handed on unchanged.
    return exit;
  } catch (const usage_error& error) {
    // An empty --config, for example, prints "folvanta: --config: '': must not be empty", then the
    // hint about --help, and ends with status 2.
    return early_exit{"folvanta: " + std::string(error.what()) +
                          "\nTry 'folvanta --help' for more information.\n",
                      2};
  }
}

std::optional<std::string> config_file_location(const environment_lookup& environment) {
  const std::optional<std::string> folder = platform::config_folder(environment);
  if (!folder) return std::nullopt;
  // Joined as a filesystem path and turned back into UTF-8, because on Windows a path made from a
  // plain char string is not read as UTF-8 by default. A folder of "/home/u/.config" gives
  // "/home/u/.config/folvanta/config.toml".
  return utf8_of(path_from_utf8(*folder) / "folvanta" / "config.toml");
}

// Gives nothing when there is no data folder; choose_library turns that into an empty text, so the
// run goes on without a library.
std::optional<std::string> library_file_location(const environment_lookup& environment) {
  const std::optional<std::string> folder = platform::data_home_folder(environment);
  if (!folder) return std::nullopt;
  return utf8_of(path_from_utf8(*folder) / "folvanta" / "library.sqlite3");
}

// The real environment in the form the lookups above call: a name in, and nothing back when there
// is no value.
std::optional<std::string> process_environment(const std::string& name) {
  return platform::environment_variable(name);
}

// The real file system behind read_file. The caller sets the size limit, as layout and CA files
// each have their own use for it.
file_read read_text_file(const std::string& path, std::size_t size_limit) {
  return platform::read_regular_file(path, size_limit);
}

}  // namespace folvanta
