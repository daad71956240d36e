/*
 * Starts the program and picks one of its ways to run: the epub command, the layout check, a
 * script command or the interactive menus. The epub command is split off before the settings are
 * parsed; the others share the parsed run_settings. Script commands and menus each build a
 * site_client from those settings and a live_site on top of it, then hand both on. Exceptions that
 * reach main become one line on standard error and exit status 1.
 */
#include <chrono>
#include <exception>
#include <iostream>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "build_settings.h"
#include "commands/check_command.h"
#include "commands/commands.h"
#include "commands/epub_command.h"
#include "menus/screens.h"
#include "model/live_site.h"
#include "platform/arguments.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"
#include "settings/run_settings.h"

namespace {

// A command for scripts: no console, no prompt, no reading of standard input, and an exit status
// for Ctrl+C that its caller can read.
int run_script_command(folvanta::run_settings& settings) {
  folvanta::platform::end_with_status_on_ctrl_c(
      static_cast<int>(folvanta::exit_status::interrupted));
  folvanta::site_client client(std::move(settings.site));
  folvanta::live_site site(client, std::move(settings.layout));
  // The site settings were moved into the client above, so they are read back from it here.
  folvanta::command_context context{site,
                                    client.settings(),
                                    std::move(settings.download_dir),
                                    settings.command,
                                    std::cout,
                                    std::cerr,
                                    folvanta::platform::standard_error_is_terminal(),
                                    settings.epub};
  const folvanta::exit_status status = folvanta::run_command(context);
  std::cout.flush();
  return static_cast<int>(status);
}

int run_menus(folvanta::run_settings& settings) {
  folvanta::platform::standard_console terminal;
  folvanta::console io(terminal.in(), terminal.out(), terminal.is_terminal(),
                       [&terminal] { return terminal.input_waiting(); });
  folvanta::site_client client(std::move(settings.site));
  // A page fetched ahead moves on while the reader reads, until they type.
  const auto slice = terminal.input_descriptor() >= 0 ? std::chrono::milliseconds(500)
                                                      : std::chrono::milliseconds(20);
  io.work_while_waiting([&terminal, &client, slice] {
    // Typing is checked first, so once input has started no further slice of fetching is begun.
    return !terminal.input_started() &&
           client.continue_fetching_ahead(slice, terminal.input_descriptor());
  });
  folvanta::live_site site(client, std::move(settings.layout));
  folvanta::session session{io, site, client.settings(), std::move(settings.download_dir)};
  session.epub = settings.epub;
  try {
    folvanta::fetch_home_ahead(session);
    folvanta::run_program(session);
  } catch (const folvanta::end_of_input&) {
    // The input has ended: the run ends quietly.
  }
  // Said at the end: the next screen's clear would wipe it at once.
  for (const std::string& key : site.missing_keys()) {
    std::cerr << "folvanta: the layout key " << key
              << " found nothing on a page that loaded; 'folvanta check' shows what changed\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  folvanta::close_standard_output_at_exit();
  try {
    folvanta::platform::interrupt_handling interrupts;
    folvanta::site_libraries libraries;  // libcurl checks the addresses among the settings
    const std::vector<std::string> arguments = folvanta::platform::utf8_arguments(argc, argv);
    // The size test also makes subspan(2) valid: with only "epub" typed there are exactly two
    // arguments and the command gets an empty span.
    if (arguments.size() > 1 && arguments[1] == "epub") {
      return folvanta::run_epub_command(std::span(arguments).subspan(2), std::cout, std::cerr);
    }
    std::vector<const char*> argument_texts;
    // These pointers borrow the strings in `arguments`, which must stay unchanged while they are
    // in use.
    for (const std::string& argument : arguments) argument_texts.push_back(argument.c_str());
    auto parsed = folvanta::parse_run_settings(
        argument_texts, folvanta::process_environment, folvanta::read_text_file,
        {folvanta::build::site_origin, folvanta::build::ca_file, folvanta::build::version});
    if (const auto* exit = std::get_if<folvanta::early_exit>(&parsed)) {
      (exit->status == 0 ? std::cout : std::cerr) << exit->text << std::flush;
      return exit->status;  // help, version or a bad setting: nothing has started
    }
    auto& settings = std::get<folvanta::run_settings>(parsed);
    // The check is tested before the command name, so it wins when both are set.
    if (settings.check) return folvanta::run_check(settings, std::cout, std::cerr);
    if (!settings.command.name.empty()) return run_script_command(settings);
    return run_menus(settings);
  } catch (const std::exception& error) {
    std::cerr << "folvanta: " << error.what() << '\n';
    return 1;
  }
}
