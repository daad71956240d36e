#include "settings/run_settings.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <vector>

#include <toml++/toml.h>
#include <CLI/CLI.hpp>

#include "ebook/conversion_available.h"
#include "platform/arguments.h"
#include "settings/address_rules.h"
#include "settings/certificates.h"
#include "settings/layout_file.h"
#include "settings/pace_options.h"
#include "settings/versions.h"
#include "text/ascii.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

// A setting that cannot be used; what() is the one line that says where and why.
class usage_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Control characters from a variable or a file would break the one error line.
std::string one_line(std::string_view text) {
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

[[noreturn]] void refuse(const given_value& given, std::string_view problem) {
  const std::string shown = given.is_address ? without_credentials(given.value) : given.value;
  throw usage_error(given.source + ": '" + one_line(shown) + "': " + std::string(problem));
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

constexpr const char* prefetch_key = "prefetch";
constexpr const char* epub_key = "epub";
constexpr const char* epub_variable = "FOLVANTA_EPUB";

// What the config file says, by key.
struct config_values {
  std::map<std::string, given_value> texts;
  std::optional<bool> prefetch;
  std::optional<given_value> epub;  // "true" or "false", with where it was said
  std::map<std::string, pace_given> pace;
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

// A path in the config file may start with "~/" for the home folder, as it would in a shell; a
// relative one is taken from the config file's folder, not from wherever the program was started.
std::string resolve_path(const given_value& given, const std::string& config_path,
                         const environment_lookup& environment) {
  const std::string& path = given.value;
  if (path == "~" || path.starts_with("~/")) {
    const std::optional<std::string> home = platform::home_folder(environment);
    if (!home) refuse(given, "no home folder is known to put in place of ~");
    if (path == "~") return *home;
    return utf8_of(path_from_utf8(*home) / path_from_utf8(path.substr(2)));
  }
  const std::filesystem::path named = path_from_utf8(path);
  if (!named.is_relative()) return path;
  return utf8_of(path_from_utf8(config_path).parent_path() / named);
}

config_values read_config(const std::string& path, bool named, const file_reader& read_file,
                          const environment_lookup& environment) {
  const file_read file = read_file(path, config_file_limit);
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
    if (name == epub_key) {
      if (!node->is_boolean()) {
        throw usage_error(where + ": epub must be true or false, not " + type_name(node->type()));
      }
      values.epub = given_value{node->as_boolean()->get() ? "true" : "false", where + ": epub"};
      continue;
    }
    if (const auto pace = pace_key_text(name, *node)) {
      if (!*pace) throw usage_error(where + ": " + pace->failure().message);
      values.pace[name] = pace_given{**pace, where + ": " + name};
      continue;
    }
    const auto known =
        std::find_if(std::begin(text_settings), std::end(text_settings),
                     [&](const text_setting* setting) { return name == setting->key; });
    if (known == std::end(text_settings)) {
      throw usage_error(where + ": unknown key '" + one_line(name) +
                        "' (the keys are site, ca_file, download_dir, proxy, layout, prefetch, "
                        "epub, " +
                        std::string(pace_keys) + ")");
    }
    if (!node->is_string()) {
      throw usage_error(where + ": " + name + " must be a string, not " + type_name(node->type()));
    }
    given_value given{node->as_string()->get(), where + ": " + name};
    if (*known == &ca_file_setting || *known == &download_dir_setting ||
        *known == &layout_setting) {
      if (!given.value.empty()) given.value = resolve_path(given, path, environment);
    }
    values.texts[name] = std::move(given);
  }
  return values;
}

// What the command line gave, and the parser that read it.
struct command_line {
  std::map<std::string, std::string> texts;  // by key, only those given
  std::optional<std::string> config;
  bool no_prefetch = false;
  bool epub = false;
  std::optional<check_request> check;
  command_request command;
  std::map<std::string, std::string> pace;  // by key, only those given
};

site_layout read_layout_file(const given_value& given, const file_reader& read_file) {
  // A layout file is a page of keys, as a config file is.
  const file_read file = read_file(given.value, config_file_limit);
  if (file.result == file_read::outcome::missing) refuse(given, "no such file");
  if (file.result == file_read::outcome::unreadable) refuse(given, "cannot read: " + file.text);
  try {
    return read_layout(file.text, given.value);
  } catch (const layout_error& error) {
    throw usage_error(error.what());
  }
}

// ---- Commands ----
constexpr const char* command_footer =
    "The settings of 'folvanta --help', and --json for one JSON document, may\n"
    "come before or after the command. Data goes to standard output, errors to\n"
    "standard error; nothing is read from standard input.\n"
    "\n"
    "Exit status: 0 done, also for an empty list; 1 another failure; 2 bad usage\n"
    "or setting; 3 no response, TLS, proxy, deadline, HTTP 403, 429 or 5xx;\n"
    "4 the page holds no category or no title; 5 not found (HTTP 404, no such\n"
    "category or entry); 6 the download broke off, run again to resume;\n"
    "130 Ctrl+C.";

// Where a command that reads its own words is named: the first word that is neither an option nor
// an option's value, when it names such a command. Its words are left to it.
std::optional<std::size_t> own_command_at(const CLI::App& app,
                                          std::span<const char* const> arguments,
                                          std::span<const command_syntax> commands) {
  for (std::size_t n = 1; n < arguments.size(); ++n) {
    const std::string_view word = arguments[n];
    if (word == "--") return std::nullopt;
    if (word.size() > 1 && word.starts_with('-')) {
      const std::size_t equals = word.find('=');
      const CLI::Option* option = app.get_option_no_throw(std::string(word.substr(0, equals)));
      if (option != nullptr && option->get_expected_min() > 0 && equals == word.npos) ++n;
      continue;
    }
    for (const command_syntax& syntax : commands) {
      if (syntax.own_arguments && word == syntax.name) return n;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Subcommands of `app`, each sharing the app's settings before or after its name. A word of a
// command never names another command: one command per run.
void add_commands(CLI::App& app, std::span<const command_syntax> commands, command_request& request,
                  check_request& check, std::vector<CLI::App*>& added) {
  app.add_flag("--json", request.json, "print one JSON document (with a command)")
      ->disable_flag_override();
  for (const command_syntax& syntax : commands) {
    CLI::App* command = app.add_subcommand(syntax.name, syntax.summary);
    added.push_back(command);
    if (syntax.own_arguments) continue;  // listed in the help; its words are its own
    command->fallthrough();
    if (syntax.json) command->footer(command_footer);
    if (syntax.argument != nullptr) {
      auto* argument = command->add_option(syntax.argument, request.words, syntax.argument_help);
      if (!syntax.batch) argument->required();
      if (!syntax.many_words) argument->expected(1);
    }
    if (syntax.batch) {
      command
          ->add_option("--batch-file", request.batch_file,
                       "also save each LINK in FILE, one a line ('-': standard\n"
                       "input; blank lines and lines starting with # skipped)")
          ->type_name("FILE");
    }
    if (syntax.paged) {
      command->add_option("--page", request.page, "the page to print (default 1)")->type_name("N");
    }
    if (syntax.entry) {
      command->add_option("--entry", request.entry, "the download entry to save (default 0)")
          ->type_name("N");
    }
    if (syntax.page_folders) {
      command->add_option("--save-pages", check.save_pages, "also keep every page as DIR/KIND.html")
          ->type_name("DIR");
      command
          ->add_option("--pages", check.pages, "check the pages saved in DIR, without the network")
          ->type_name("DIR");
    }
  }
  app.require_subcommand(0, 1);
}

// The command that was named, checked; throws usage_error for a value that cannot be used.
void settle_command(std::span<const command_syntax> commands, const std::vector<CLI::App*>& added,
                    const check_request& check_options, command_line& given) {
  command_request& request = given.command;
  const command_syntax* named = nullptr;
  for (std::size_t n = 0; n < added.size(); ++n) {
    if (added[n]->parsed() || request.name == commands[n].name) named = &commands[n];
  }
  if (named != nullptr && named->page_folders) {
    if (!check_options.save_pages.empty() && !check_options.pages.empty()) {
      throw usage_error(std::string(named->name) +
                        ": --save-pages and --pages cannot be used together");
    }
    given.check = check_options;
  }
  if (named != nullptr) request.name = named->name;
  if (named != nullptr && named->batch && request.words.empty() && request.batch_file.empty()) {
    throw usage_error(std::string(named->name) + ": a " + named->argument +
                      " or --batch-file is required");
  }
  if ((named == nullptr || !named->json) && request.json) {
    throw usage_error("--json: only with a command");
  }
  if (request.page < 1) {
    throw usage_error("--page: '" + std::to_string(request.page) + "': must be 1 or more");
  }
  if (request.entry < 0) {
    throw usage_error("--entry: '" + std::to_string(request.entry) + "': must be 0 or more");
  }
}
// ---- end of commands ----

std::string help_footer(const build_defaults& build) {
  std::string text =
      "The built-in site is " + build.origin +
      ", trusted with the build's own CA\n"
      "when it has one; any other site is checked against the system's trust\n"
      "store, unless --ca-file is given.\n"
      "\n"
      "FOLVANTA_SITE, FOLVANTA_CA_FILE, FOLVANTA_DOWNLOAD_DIR, FOLVANTA_PROXY and\n"
      "FOLVANTA_LAYOUT give the same settings as the options, as do FOLVANTA_RETRIES,\n"
      "FOLVANTA_RETRY_WAIT_MAX, FOLVANTA_LIMIT_RATE and FOLVANTA_SLEEP_REQUESTS. With no\n"
      "proxy set, libcurl's own https_proxy, all_proxy and no_proxy apply.\n"
      "FOLVANTA_EPUB=1 is --epub, 0 turns it off.\n"
      "\n"
      "Without a desktop (on Linux: no DISPLAY or WAYLAND_DISPLAY), or when no\n"
      "browser starts, a picked download is saved in the user's download folder.\n"
      "\n"
      "Config file (TOML), read when present:\n";
  text += "  " + platform::config_file_rule("folvanta", "config.toml") + "\n";
  text +=
      "  keys: site, ca_file, download_dir, proxy, layout (text), prefetch and epub\n"
      "  (true or false), retries, retry_wait_max, limit_rate and sleep_requests\n"
      "  (numbers)\n"
      "\n"
      "A flag wins over a variable, a variable over the config file, the file over\n"
      "the built-in default.\n"
      "\n"
      "Exit status: 0 done, 1 failed while running, 2 bad option, variable or file;\n"
      "a command also 3, 4, 5, 6 or 130 (see its --help).";
  return text;
}

// Reads the command line. Throws early_exit for --help and --version, usage_error for the rest.
command_line read_command_line(std::span<const char* const> arguments, const build_defaults& build,
                               std::span<const command_syntax> commands) {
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
  app.add_flag("--epub", given.epub,
               "also make an EPUB beside a saved TXT, or beside an\n"
               "archive holding one")
      ->disable_flag_override();
  add_pace_options(app, given.pace);
  // Settings may come before or after a subcommand's name.
  app.fallthrough();
  bool print_layout = false;
  app.add_flag("--print-layout", print_layout,
               "show the built-in layout, a starting point for a\nlayout file, then exit")
      ->disable_flag_override();
  std::vector<CLI::App*> commands_added;
  check_request check_options;
  add_commands(app, commands, given.command, check_options, commands_added);

  // A command that reads its own words: the settings before its name are read here.
  std::span<const char* const> settings_part = arguments;
  if (const std::optional<std::size_t> at = own_command_at(app, arguments, commands)) {
    given.command.name = arguments[*at];
    given.command.words.assign(arguments.begin() + static_cast<std::ptrdiff_t>(*at) + 1,
                               arguments.end());
    settings_part = arguments.first(*at);
  }
  try {
    app.parse(static_cast<int>(settings_part.size()), settings_part.data());
  } catch (const CLI::CallForHelp&) {
    throw early_exit{app.help(), 0};  // the help of the subcommand it was asked after, if any
  } catch (const CLI::CallForVersion& version) {
    throw early_exit{std::string(version.what()) + "\n", 0};
  } catch (const CLI::ParseError& error) {
    // It may quote an argument, a mistyped option's address among them.
    throw usage_error(one_line(without_credentials_in(error.what())));
  }
  if (print_layout) throw early_exit{std::string(built_in_layout_text()), 0};
  for (const auto& [key, option] : options) {
    if (option->count() > 0) given.texts[key] = values[key];
  }
  if (config_option->count() > 0) given.config = config;
  settle_command(commands, commands_added, check_options, given);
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
  if (chosen) chosen->is_address = &setting == &site_setting || &setting == &proxy_setting;
  if (chosen && chosen->value.empty()) refuse(*chosen, "must not be empty");
  return chosen;
}

// Whether saves also make EPUBs: --epub, else FOLVANTA_EPUB (1 or 0), else the file's key. A
// build that cannot make them refuses the choice now rather than after a download.
bool choose_epub(const command_line& flags, const environment_lookup& environment,
                 const config_values& config) {
  std::optional<given_value> chosen;
  if (flags.epub) {
    chosen = given_value{"true", "--epub"};
  } else if (std::optional<std::string> variable = environment(epub_variable);
             variable && !variable->empty()) {
    if (*variable != "1" && *variable != "0") {
      refuse(given_value{std::move(*variable), epub_variable}, "must be 1 or 0");
    }
    chosen = given_value{*variable == "1" ? "true" : "false", epub_variable};
  } else {
    chosen = config.epub;
  }
  if (!chosen || chosen->value != "true") return false;
  if (!ebook::conversion_available()) {
    throw usage_error(chosen->source +
                      ": this build cannot make EPUBs (the Windows build has no "
                      "EPUB converter)");
  }
  return true;
}

// The CA file's certificates, read once here so that what was checked is what is trusted.
std::string read_certificates(const given_value& ca_file, const file_reader& read_file) {
  const file_read file = read_file(ca_file.value, ca_file_limit);
  if (file.result == file_read::outcome::missing) refuse(ca_file, "no such file");
  if (file.result == file_read::outcome::unreadable) refuse(ca_file, "cannot read: " + file.text);
  if (!holds_pem_certificate(file.text)) refuse(ca_file, "holds no PEM certificate");
  return file.text;
}

run_settings settle(std::span<const char* const> arguments, const environment_lookup& environment,
                    const file_reader& read_file, const build_defaults& build,
                    std::span<const command_syntax> commands) {
  const command_line flags = read_command_line(arguments, build, commands);
  config_values config;
  if (flags.config) {
    if (flags.config->empty()) throw usage_error("--config: '': must not be empty");
    config = read_config(*flags.config, true, read_file, environment);
  } else if (const auto path = config_file_location(environment)) {
    config = read_config(*path, false, read_file, environment);
  }

  run_settings settings;
  settings.site.origin = build.origin;
  if (const auto site = choose(site_setting, flags, environment, config)) {
    const checked_value origin = check_origin(site->value);
    if (!origin.usable()) refuse(*site, origin.problem);
    settings.site.origin = origin.value;
  }
  std::optional<given_value> ca_file = choose(ca_file_setting, flags, environment, config);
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
  settings.site.prefetch = !flags.no_prefetch && config.prefetch.value_or(true);
  const auto layout = choose(layout_setting, flags, environment, config);
  settings.layout = layout ? read_layout_file(*layout, read_file) : built_in_layout();
  settings.check = flags.check;
  settings.command = flags.command;
  settings.epub = choose_epub(flags, environment, config);
  const auto pace = settle_pace(flags.pace, environment, config.pace);
  if (!pace)
    refuse({pace.failure().given.value, pace.failure().given.source}, pace.failure().problem);
  settings.pace = *pace;
  return settings;
}

}  // namespace

std::variant<run_settings, early_exit> parse_run_settings(
    std::span<const char* const> arguments, const environment_lookup& environment,
    const file_reader& read_file, const build_defaults& build,
    std::span<const command_syntax> commands) {
  try {
    return settle(arguments, environment, read_file, build, commands);
  } catch (const early_exit& exit) {
    return exit;
  } catch (const usage_error& error) {
    return early_exit{"folvanta: " + std::string(error.what()) +
                          "\nTry 'folvanta --help' for more information.\n",
                      2};
  }
}

std::optional<std::string> config_file_location(const environment_lookup& environment) {
  const std::optional<std::string> folder = platform::config_folder(environment);
  if (!folder) return std::nullopt;
  return utf8_of(path_from_utf8(*folder) / "folvanta" / "config.toml");
}

std::optional<std::string> process_environment(const std::string& name) {
  return platform::environment_variable(name);
}

file_read read_text_file(const std::string& path, std::size_t size_limit) {
  return platform::read_regular_file(path, size_limit);
}

}  // namespace folvanta
