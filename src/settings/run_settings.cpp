#include "settings/run_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <toml++/toml.h>
#include <CLI/CLI.hpp>

#include "download/utf8_path.h"
#include "platform/arguments.h"
#include "settings/address_rules.h"
#include "settings/layout_file.h"
#include "settings/versions.h"

namespace folvanta {
namespace {

#ifdef _WIN32
constexpr config_convention native_convention = config_convention::windows;
#else
constexpr config_convention native_convention = config_convention::xdg;
#endif

// A setting that cannot be used; what() is the one line that says where and why.
class usage_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Control characters from a variable or a file would break the one error line.
std::string one_line(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string line;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      line.append({'\\', 'x', hex[byte >> 4], hex[byte & 0xF]});
    } else {
      line.push_back(ch);
    }
  }
  return line;
}

// One setting as one source gives it.
struct given_value {
  std::string value;
  std::string source;  // "--site", "FOLVANTA_SITE" or "FILE:LINE: site", for messages
};

[[noreturn]] void refuse(const given_value& given, std::string_view problem) {
  throw usage_error(given.source + ": '" + one_line(given.value) + "': " + std::string(problem));
}

// The settings that are text, by their three names.
struct text_setting {
  const char* flag;
  const char* variable;
  const char* key;
  const char* type_name;
  const char* help;
};
constexpr text_setting site_setting{"--site", "FOLVANTA_SITE", "site", "ORIGIN",
                                    "the site to browse, https://host[:port]"};
constexpr text_setting ca_file_setting{"--ca-file", "FOLVANTA_CA_FILE", "ca_file", "PEM",
                                       "trust only the CA certificates in this file"};
constexpr text_setting download_dir_setting{
    "--download-dir", "FOLVANTA_DOWNLOAD_DIR", "download_dir", "DIR",
    "save picked downloads in this folder, not in the browser"};
constexpr text_setting proxy_setting{"--proxy", "FOLVANTA_PROXY", "proxy", "URL",
                                     "reach the site through this proxy: http://,\n"
                                     "https://, socks5:// or socks5h://"};
constexpr text_setting layout_setting{"--layout", "FOLVANTA_LAYOUT", "layout", "FILE",
                                      "read where the site keeps what is read from its\n"
                                      "pages from this file (see --print-layout)"};
constexpr const text_setting* text_settings[] = {
    &site_setting, &ca_file_setting, &download_dir_setting, &proxy_setting, &layout_setting};
// A layout file is a page of keys, never more.
constexpr std::size_t largest_layout_file = 1024 * 1024;
constexpr const char* prefetch_key = "prefetch";

// What the config file says, by key.
struct config_values {
  std::map<std::string, given_value> texts;
  std::optional<bool> prefetch;
};

std::string type_name(toml::node_type type) {
  switch (type) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a floating-point number";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

// A path in the config file may start with "~/" for the home folder, as it would in a shell.
std::string expand_home(std::string path, const environment_lookup& environment) {
  if (!path.starts_with("~/")) return path;
  const std::optional<std::string> home = environment("HOME");
  return home && !home->empty() ? *home + path.substr(1) : path;
}

// A relative path in the config file names a file beside it, wherever the program was started.
std::string beside_config_file(const std::string& config_path, std::string path) {
  const std::filesystem::path given = path_from_utf8(path);
  if (given.is_absolute()) return path;
  return utf8_of(path_from_utf8(config_path).parent_path() / given);
}

config_values read_config(const std::string& path, bool named, const file_reader& read_file,
                          const environment_lookup& environment) {
  const file_read file = read_file(path);
  if (file.result == file_read::outcome::missing) {
    if (named) throw usage_error(one_line(path) + ": the config file does not exist");
    return {};  // no config file is the usual case
  }
  if (file.result == file_read::outcome::unreadable) {
    throw usage_error(one_line(path) + ": cannot read the config file: " + one_line(file.text));
  }
  toml::table table;
  try {
    table = toml::parse(std::string_view(file.text), std::string_view(path));
  } catch (const toml::parse_error& error) {
    throw usage_error(one_line(path) + ":" + std::to_string(error.source().begin.line) + ": " +
                      one_line(error.description()));
  }

  // The table is ordered by key; the first problem reported is the first in the file.
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (const auto& [key, node] : table) entries.emplace_back(&key, &node);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const auto& first = a.first->source().begin;
    const auto& second = b.first->source().begin;
    return std::pair(first.line, first.column) < std::pair(second.line, second.column);
  });

  config_values values;
  for (const auto& [key, node] : entries) {
    const std::string where = one_line(path) + ":" + std::to_string(key->source().begin.line);
    const std::string name(key->str());
    if (name == prefetch_key) {
      if (!node->is_boolean()) {
        throw usage_error(where + ": prefetch must be true or false, not " +
                          type_name(node->type()));
      }
      values.prefetch = node->as_boolean()->get();
      continue;
    }
    const auto known =
        std::find_if(std::begin(text_settings), std::end(text_settings),
                     [&](const text_setting* setting) { return name == setting->key; });
    if (known == std::end(text_settings)) {
      throw usage_error(where + ": unknown key '" + one_line(name) +
                        "' (the keys are site, ca_file, download_dir, proxy, layout and prefetch)");
    }
    if (!node->is_string()) {
      throw usage_error(where + ": " + name + " must be a string, not " + type_name(node->type()));
    }
    std::string value = node->as_string()->get();
    if (*known == &ca_file_setting || *known == &download_dir_setting ||
        *known == &layout_setting) {
      value = expand_home(std::move(value), environment);
    }
    if (*known == &layout_setting) value = beside_config_file(path, std::move(value));
    values.texts[name] = {std::move(value), where + ": " + name};
  }
  return values;
}

// What the command line gave, and the parser that read it.
struct command_line {
  std::map<std::string, std::string> texts;  // by key, only those given
  std::optional<std::string> config;
  bool no_prefetch = false;
  std::optional<check_request> check;
};

site_layout read_layout_file(const given_value& given, const file_reader& read_file) {
  const file_read file = read_file(given.value);
  if (file.result == file_read::outcome::missing) refuse(given, "no such file");
  if (file.result == file_read::outcome::unreadable) refuse(given, "cannot read: " + file.text);
  if (file.text.size() > largest_layout_file) refuse(given, "a layout file is at most 1 MiB");
  try {
    return read_layout(file.text, given.value);
  } catch (const layout_error& error) {
    throw usage_error(error.what());
  }
}

std::string help_footer(const build_defaults& build) {
  std::string text =
      "The built-in site is " + build.origin +
      ", trusted with the build's own CA\n"
      "when it has one; any other site is checked against the system's trust\n"
      "store, unless --ca-file is given.\n"
      "\n"
      "FOLVANTA_SITE, FOLVANTA_CA_FILE, FOLVANTA_DOWNLOAD_DIR, FOLVANTA_PROXY and\n"
      "FOLVANTA_LAYOUT give the same settings as the options. With no proxy set, libcurl's own\n"
      "https_proxy, all_proxy and no_proxy apply.\n"
      "\n"
      "Without a desktop (on Linux: no DISPLAY or WAYLAND_DISPLAY), or when no\n"
      "browser starts, a picked download is saved in the user's download folder.\n"
      "\n"
      "Config file (TOML), read when present:\n";
  text += native_convention == config_convention::windows
              ? "  %APPDATA%\\folvanta\\config.toml\n"
              : "  $XDG_CONFIG_HOME/folvanta/config.toml, else ~/.config/folvanta/config.toml\n";
  text +=
      "  keys: site, ca_file, download_dir, proxy, layout (text), prefetch (true or\n"
      "  false)\n"
      "\n"
      "A flag wins over a variable, a variable over the config file, the file over\n"
      "the built-in default.\n"
      "\n"
      "Exit status: 0 done, 1 failed while running, 2 bad option, variable or file.";
  return text;
}

// Reads the command line. Throws early_exit for --help and --version, usage_error for the rest.
command_line read_command_line(std::span<const char* const> arguments,
                               const build_defaults& build) {
  CLI::App app("folvanta: browse a Chinese novel-download site from a text terminal.", "folvanta");
  app.set_help_flag("-h,--help", "show this help, then exit");
  app.set_version_flag(
      "--version", [&build] { return version_text(build.version, build.origin); },
      "show versions of folvanta and its libraries, then exit");
  app.get_formatter()->column_width(22);
  app.footer(help_footer(build));

  command_line given;
  std::map<std::string, std::string> values;
  std::map<std::string, CLI::Option*> options;
  for (const text_setting* setting : text_settings) {
    options[setting->key] = app.add_option(setting->flag, values[setting->key], setting->help)
                                ->type_name(setting->type_name)
                                ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
  std::string config;
  CLI::Option* config_option =
      app.add_option("--config", config, "read settings from this file instead of the\ndefault one")
          ->type_name("FILE")
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("--no-prefetch", given.no_prefetch, "do not fetch pages ahead")
      ->disable_flag_override();
  // Settings may come before or after a subcommand's name.
  app.fallthrough();
  CLI::App* check = app.add_subcommand("check",
                                       "fetch one page of each kind and say which layout\n"
                                       "key no longer finds anything");
  check_request check_options;
  check
      ->add_option("--save-pages", check_options.save_pages,
                   "also keep every page as DIR/KIND.html")
      ->type_name("DIR");
  check
      ->add_option("--pages", check_options.pages,
                   "check the pages saved in DIR, without the network")
      ->type_name("DIR");
  check->fallthrough();
  bool print_layout = false;
  app.add_flag("--print-layout", print_layout,
               "show the built-in layout, a starting point for a\nlayout file, then exit")
      ->disable_flag_override();

  try {
    app.parse(static_cast<int>(arguments.size()), arguments.data());
  } catch (const CLI::CallForHelp&) {
    // The help of the subcommand it was asked after, if any.
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    throw early_exit{chosen.empty() ? app.help() : chosen.back()->help(), 0};
  } catch (const CLI::CallForVersion& version) {
    throw early_exit{std::string(version.what()) + "\n", 0};
  } catch (const CLI::ParseError& error) {
    throw usage_error(one_line(error.what()));
  }
  if (print_layout) throw early_exit{std::string(built_in_layout_text()), 0};
  if (check->parsed()) {
    if (!check_options.save_pages.empty() && !check_options.pages.empty()) {
      throw usage_error("check: --save-pages and --pages cannot be used together");
    }
    given.check = check_options;
  }
  for (const auto& [key, option] : options) {
    if (option->count() > 0) given.texts[key] = values[key];
  }
  if (config_option->count() > 0) given.config = config;
  return given;
}

// The value in force for one setting: flag, else variable (an empty one counts as unset), else
// the config file.
std::optional<given_value> choose(const text_setting& setting, const command_line& flags,
                                  const environment_lookup& environment,
                                  const config_values& config) {
  std::optional<given_value> chosen;
  if (const auto flag = flags.texts.find(setting.key); flag != flags.texts.end()) {
    chosen = given_value{flag->second, setting.flag};
  } else if (std::optional<std::string> variable = environment(setting.variable);
             variable && !variable->empty()) {
    chosen = given_value{std::move(*variable), setting.variable};
  } else if (const auto key = config.texts.find(setting.key); key != config.texts.end()) {
    chosen = key->second;
  }
  if (chosen && chosen->value.empty()) refuse(*chosen, "must not be empty");
  return chosen;
}

run_settings settle(std::span<const char* const> arguments, const environment_lookup& environment,
                    const file_reader& read_file, const build_defaults& build) {
  const command_line flags = read_command_line(arguments, build);
  config_values config;
  if (flags.config) {
    if (flags.config->empty()) throw usage_error("--config: '': must not be empty");
    config = read_config(*flags.config, true, read_file, environment);
  } else if (const auto path = config_file_location(environment, native_convention)) {
    config = read_config(*path, false, read_file, environment);
  }

  run_settings settings;
  settings.site.origin = build.origin;
  if (const auto site = choose(site_setting, flags, environment, config)) {
    const checked_value origin = check_origin(site->value);
    if (!origin.usable()) refuse(*site, origin.problem);
    settings.site.origin = origin.value;
  }
  if (const auto ca_file = choose(ca_file_setting, flags, environment, config)) {
    const file_read file = read_file(ca_file->value);
    if (file.result == file_read::outcome::missing) refuse(*ca_file, "no such file");
    if (file.result == file_read::outcome::unreadable)
      refuse(*ca_file, "cannot read: " + file.text);
    settings.site.ca_file = ca_file->value;
  } else if (settings.site.origin == build.origin) {
    settings.site.ca_file = build.ca_file;  // the build's trust belongs to the build's site only
  }
  if (const auto download_dir = choose(download_dir_setting, flags, environment, config)) {
    settings.download_dir = download_dir->value;
  }
  if (const auto proxy = choose(proxy_setting, flags, environment, config)) {
    const checked_value checked = check_proxy(proxy->value);
    if (!checked.usable()) refuse(*proxy, checked.problem);
    settings.site.proxy = checked.value;
  }
  settings.site.prefetch = !flags.no_prefetch && config.prefetch.value_or(true);
  const auto layout = choose(layout_setting, flags, environment, config);
  settings.layout = layout ? read_layout_file(*layout, read_file) : built_in_layout();
  settings.check = flags.check;
  return settings;
}

}  // namespace

std::variant<run_settings, early_exit> parse_run_settings(std::span<const char* const> arguments,
                                                          const environment_lookup& environment,
                                                          const file_reader& read_file,
                                                          const build_defaults& build) {
  try {
    return settle(arguments, environment, read_file, build);
  } catch (const early_exit& exit) {
    return exit;
  } catch (const usage_error& error) {
    return early_exit{"folvanta: " + std::string(error.what()) +
                          "\nTry 'folvanta --help' for more information.\n",
                      2};
  }
}

std::optional<std::string> config_file_location(const environment_lookup& environment,
                                                config_convention convention) {
  const auto set = [&](const char* name) -> std::optional<std::string> {
    std::optional<std::string> value = environment(name);
    if (value && value->empty()) value.reset();
    return value;
  };
  if (convention == config_convention::windows) {
    if (const auto app_data = set("APPDATA")) return *app_data + "\\folvanta\\config.toml";
    return std::nullopt;
  }
  // A relative XDG_CONFIG_HOME is to be ignored, as the base directory convention says.
  if (const auto config_home = set("XDG_CONFIG_HOME");
      config_home && config_home->starts_with('/')) {
    return *config_home + "/folvanta/config.toml";
  }
  if (const auto home = set("HOME")) return *home + "/.config/folvanta/config.toml";
  return std::nullopt;
}

std::optional<std::string> process_environment(const std::string& name) {
  return platform::environment_variable(name);
}

file_read read_text_file(const std::string& path) {
  std::error_code error;
  const std::filesystem::path file_path = path_from_utf8(path);
  const auto status = std::filesystem::status(file_path, error);
  if (status.type() == std::filesystem::file_type::not_found) return {};
  if (std::filesystem::is_directory(status)) {
    return {file_read::outcome::unreadable, "it is a folder"};
  }
  errno = 0;
  std::ifstream file(file_path, std::ios::binary);
  if (!file) {
    return {file_read::outcome::unreadable, errno != 0 ? std::strerror(errno) : "cannot open it"};
  }
  std::ostringstream contents;
  contents << file.rdbuf();
  if (file.bad()) return {file_read::outcome::unreadable, "read error"};
  return {file_read::outcome::read, contents.str()};
}

}  // namespace folvanta
