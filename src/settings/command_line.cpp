/*
 * Turns the argument list into a command_line with CLI11, or throws: early_exit for text to print,
 * usage_error for input that cannot be used. The settings are registered first, then the commands,
 * as the search for a command that reads its own words needs to know which options take a value.
 * Such a command's words are cut off before the parse and handed on untouched. After the parse,
 * only options that were given are copied out, and settle_command makes the checks that depend on
 * the command named.
 */
#include <CLI/CLI.hpp>

#include "settings/layout_file.h"
#include "settings/setting_sources.h"
#include "settings/versions.h"

namespace folvanta {
namespace {

// Shown below the help of each command that can print JSON. Scripts rely on these numbers, so the
// text has to change together with the exit codes.
constexpr const char* command_footer =
    "The settings of 'folvanta --help', and --json for one JSON document, may\n"
    "come before or after the command. Data goes to standard output, errors to\n"
    "standard error; nothing is read from standard input.\n"
    "\n"
    "Exit status: 0 done, also for an empty list; 1 another failure; 2 bad usage\n"
    "or setting; 3 no response, TLS, proxy, deadline, HTTP 403, 429 or 5xx;\n"
    "4 the page holds no category or no title; 5 not found (HTTP 404, no such\n"
    "category or entry, a book not in the library); 6 the download broke off,\n"
    "run again to resume; 130 Ctrl+C. The library's commands, and get with\n"
    "--skip-saved, end with 2 when the library is off. A batch of get ends with\n"
    "0 when every LINK was saved or skipped, else with the first of 130, 6, 3,\n"
    "5, 4, 1 among its failures.";

// Where a command that reads its own words is named: the first word that is neither an option nor
// an option's value, when it names such a command. Its words are left to it.
std::optional<std::size_t> own_command_at(const CLI::App& app,
                                          std::span<const char* const> arguments,
                                          std::span<const command_syntax> commands) {
  // Starts at 1 because the first argument is the program's name.
  for (std::size_t n = 1; n < arguments.size(); ++n) {
    const std::string_view word = arguments[n];
    // After "--" no word counts as an option, and no command with its own words is looked for.
    if (word == "--") return std::nullopt;
    // A lone "-" is an ordinary word, so it ends the search below instead of being skipped.
    if (word.size() > 1 && word.starts_with('-')) {
      const std::size_t equals = word.find('=');
      const CLI::Option* option = app.get_option_no_throw(std::string(word.substr(0, equals)));
      // An option that needs a value takes the next word unless the value is attached with "=". In
      // "--config a.toml NAME" the word a.toml is skipped and NAME is looked at; in
      // "--config=a.toml NAME" nothing is skipped. An unknown option counts as taking no value,
      // and the parser reports it later.
      if (option != nullptr && option->get_expected_min() > 0 && equals == word.npos) ++n;
      continue;
    }
    for (const command_syntax& syntax : commands) {
      if (syntax.own_arguments && word == syntax.name) return n;
    }
    // The first plain word decides. If it is another command, a later word that happens to match
    // is that command's argument.
    return std::nullopt;
  }
  return std::nullopt;
}

// Subcommands of `app`, each sharing the app's settings before or after its name. A word of a
// command never names another command: one command per run.
void add_commands(CLI::App& app, std::span<const command_syntax> commands, command_request& request,
                  check_request& check, std::vector<CLI::App*>& added) {
  // Registered on the app, so it is accepted with or without a command; settle_command refuses it
  // where it has no use. Without an override, "--json=false" is an error.
  app.add_flag("--json", request.json, "print one JSON document (with a command)")
      ->disable_flag_override();
  for (const command_syntax& syntax : commands) {
    CLI::App* command = app.add_subcommand(syntax.name, syntax.summary);
    // One entry for each command, in the same order, including those skipped below: settle_command
    // pairs added[n] with commands[n].
    added.push_back(command);
    if (syntax.own_arguments) continue;  // listed in the help; its words are its own
    // Passes an option the command does not know up to the app, which is how a setting can follow
    // the command's name.
    command->fallthrough();
    if (syntax.json) command->footer(command_footer);
    if (syntax.argument != nullptr) {
      auto* argument = command->add_option(syntax.argument, request.words, syntax.argument_help);
      // A batch command may get its links from --batch-file alone, so the parser cannot require a
      // word here; settle_command asks for one or the other.
      if (!syntax.optional_argument && !syntax.batch) argument->required();
      // request.words would otherwise take as many words as follow; this limits it to one.
      if (!syntax.many_words) argument->expected(1);
    }
    if (syntax.batch) {
      command
          ->add_option("--batch-file", request.batch_file,
                       "also save each LINK in FILE, one a line ('-': standard\n"
                       "input; blank lines and lines starting with # skipped)")
          ->type_name("FILE");
      command
          ->add_flag("--skip-saved", request.skip_saved,
                     "skip a book the library holds whose file is unchanged\n"
                     "on the site (asked as 'updates' asks)")
          ->disable_flag_override();
    }
    if (syntax.paged) {
      command->add_option("--page", request.page, "the page to print (default 1)")->type_name("N");
    }
    if (syntax.entry) {
      command->add_option("--entry", request.entry, "the download entry to save (default 0)")
          ->type_name("N");
    }
    if (syntax.updating) {
      command->add_flag("--all", request.all, "update every book whose file changed")
          ->disable_flag_override();
      command
          ->add_flag(
              "--force", request.force,
              "update also when the new version is shorter,\nkeeping the earlier one beside it")
          ->disable_flag_override();
    }
    if (syntax.page_folders) {
      // Both folders go into check, not into request, and reach the result only if the command
      // named has page_folders.
      command->add_option("--save-pages", check.save_pages, "also keep every page as DIR/KIND.html")
          ->type_name("DIR");
      command
          ->add_option("--pages", check.pages, "check the pages saved in DIR, without the network")
          ->type_name("DIR");
    }
  }
  // No command at all is allowed, two are not.
  app.require_subcommand(0, 1);
}

// The command that was named, checked; throws usage_error for a value that cannot be used.
void settle_command(std::span<const command_syntax> commands, const std::vector<CLI::App*>& added,
                    const check_request& check_options, command_line& given) {
  command_request& request = given.command;
  const command_syntax* named = nullptr;
  // CLI11 marks the command it parsed. One that reads its own words was cut off before the parse,
  // so it is known only by the name already stored in the request.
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
  // For a parsed command this is where its name enters the request; with no command the name stays
  // as it was.
  if (named != nullptr) request.name = named->name;
  // Stands in for the required() that add_commands leaves out for batch commands.
  if (named != nullptr && named->batch && request.words.empty() && request.batch_file.empty()) {
    throw usage_error(std::string(named->name) + ": a " + named->argument +
                      " or --batch-file is required");
  }
  // Two cases share this refusal: no command was named, or the one named does not offer JSON.
  if ((named == nullptr || !named->json) && request.json) {
    throw usage_error("--json: only with a command");
  }
  // Pages count from 1 and download entries from 0, so 0 is refused here and accepted for --entry.
  if (request.page < 1) {
    throw usage_error("--page: '" + std::to_string(request.page) + "': must be 1 or more");
  }
  if (request.entry < 0) {
    throw usage_error("--entry: '" + std::to_string(request.entry) + "': must be 0 or more");
  }
}
// ---- end of commands ----

std::string help_footer(const build_defaults& build) {
  // Lines are broken by hand, and every place inserted from outside ends its line or stands alone,
  // so a long origin or path does not upset the text after it.
  std::string text =
      "The built-in site is " + build.origin +
      ", trusted with the build's own CA\n"
      "when it has one; any other site is checked against the system's trust\n"
      "store, unless --ca-file is given.\n"
      "\n"
      "FOLVANTA_SITE, FOLVANTA_CA_FILE, FOLVANTA_DOWNLOAD_DIR, FOLVANTA_PROXY and\n"
      "FOLVANTA_LAYOUT give the same settings as the options, as do FOLVANTA_RETRIES,\n"
      "FOLVANTA_RETRY_WAIT_MAX, FOLVANTA_LIMIT_RATE, FOLVANTA_SLEEP_REQUESTS and\n"
      "FOLVANTA_JOBS. With no proxy set, libcurl's own https_proxy, all_proxy and\n"
      "no_proxy apply.\n"
      "FOLVANTA_EPUB=1 is --epub, 0 turns it off; FOLVANTA_EPUB_RAR_7Z the same for\n"
      "--epub-rar-7z; FOLVANTA_EPUB_CHINESE is --epub-chinese.\n"
      "FOLVANTA_LIBRARY=FILE is --library FILE; set but empty, it is --no-library.\n"
      "\n"
      "Without a desktop (on Linux: no DISPLAY or WAYLAND_DISPLAY), or when no\n"
      "browser starts, a picked download is saved in the user's download folder.\n"
      "\n"
      "Config file (TOML), read when present:\n";
  // The platform's rule is shown rather than a resolved path: it tells how the place is formed,
  // and the help needs no environment for it.
  text += "  " + platform::config_file_rule("folvanta", "config.toml") + "\n";
  text +=
      "  keys: site, ca_file, download_dir, proxy, layout, epub_chinese (text),\n"
      "  prefetch, epub and epub_rar_7z (true or false), library (a file, or false\n"
      "  for none), retries, retry_wait_max, limit_rate, sleep_requests and jobs\n"
      "  (numbers)\n"
      "\n"
      "The library of saved books, unless --library names another file:\n"
      "  " +
      platform::data_file_rule("folvanta", "library.sqlite3") +
      "\n"
      "\n"
      "A flag wins over a variable, a variable over the config file, the file over\n"
      "the built-in default.\n"
      "\n"
      "Exit status: 0 done, 1 failed while running, 2 bad option, variable or file;\n"
      "a command also 3, 4, 5, 6 or 130 (see its --help).";
  return text;
}

}  // namespace

// Reads the command line. Throws early_exit for --help and --version, usage_error for the rest.
command_line read_command_line(std::span<const char* const> arguments, const build_defaults& build,
                               std::span<const command_syntax> commands) {
  CLI::App app("folvanta: browse a Chinese novel-download site from a text terminal.", "folvanta");
  app.set_help_flag("-h,--help", "show this help, then exit");
  // The text is built only when --version is met during the parse, so the reference to build has
  // to hold until then, which it does within this call.
  app.set_version_flag(
      "--version", [&build] { return version_text(build.version, build.origin); },
      "show versions of folvanta and its libraries, then exit");
  app.get_formatter()->column_width(22);
  app.footer(help_footer(build));

  command_line given;
  // CLI11 keeps references to the bound strings until the parse. A map's elements stay in place as
  // keys are added; in a vector, growth would leave the earlier references dangling.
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
  app.add_flag("--epub", given.switches[epub_switch.key],
               "also make an EPUB beside a saved TXT, or beside an\n"
               "archive holding one")
      ->disable_flag_override();
  app.add_flag("--epub-rar-7z", given.switches[epub_rar_7z_switch.key],
               "with --epub, also read a saved RAR or 7z archive\n"
               "(by default only TXT and ZIP)")
      ->disable_flag_override();
  CLI::Option* library_option = app.add_option("--library", values[library_key],
                                               "keep the library of saved books in this file")
                                    ->type_name("FILE")
                                    ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("--no-library", given.no_library, "keep no library of saved books")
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
  // Comes after the settings and before own_command_at, which looks options up in app and must
  // find all of them, --json included.
  add_commands(app, commands, given.command, check_options, commands_added);

  // A command that reads its own words: the settings before its name are read here.
  std::span<const char* const> settings_part = arguments;
  // With "folvanta --proxy P NAME a b" the name is found at index 3: words becomes a and b, and
  // the parser sees only the first three arguments. It therefore never complains about options
  // meant for the command.
  if (const std::optional<std::size_t> at = own_command_at(app, arguments, commands)) {
    given.command.name = arguments[*at];
    given.command.words.assign(arguments.begin() + static_cast<std::ptrdiff_t>(*at) + 1,
                               arguments.end());
    settings_part = arguments.first(*at);
  }
  // CLI11's help and version signals derive from ParseError, so they must be caught before it or
  // both would end as usage errors.
  try {
    app.parse(static_cast<int>(settings_part.size()), settings_part.data());
  } catch (const CLI::CallForHelp&) {
    throw early_exit{app.help(), 0};  // the help of the subcommand it was asked after, if any
  } catch (const CLI::CallForVersion& version) {
    throw early_exit{std::string(version.what()) + "\n", 0};
  } catch (const CLI::ParseError& error) {
    // It may quote an argument, a mistyped option's address among them.
    throw usage_error(escaped_line(without_credentials_in(error.what())));
  }
  // After the parse, so a mistyped option is still reported, but ahead of the checks below, which
  // no longer matter when only the layout is printed.
  if (print_layout) throw early_exit{std::string(built_in_layout_text()), 0};
  for (const auto& [key, option] : options) {
    // The count tells an option given as empty from one left out: "--proxy ''" stores an empty
    // text, while no --proxy stores nothing and leaves the choice to the other sources.
    if (option->count() > 0) given.texts[key] = values[key];
  }
  if (config_option->count() > 0) given.config = config;
  if (library_option->count() > 0) {
    if (given.no_library) throw usage_error("--library and --no-library cannot be used together");
    // An empty name does not turn the library off here, unlike an empty FOLVANTA_LIBRARY;
    // --no-library does that.
    if (values[library_key].empty()) throw usage_error("--library: '': must not be empty");
    given.library = values[library_key];
  }
  settle_command(commands, commands_added, check_options, given);
  return given;
}

}  // namespace folvanta
