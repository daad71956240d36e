// The program's one front door: reads the settings, then runs the command the command line names
// (commands/command_table.h), or else the menus.
#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "build_settings.h"
#include "commands/command_table.h"
#include "commands/commands.h"
#include "commands/retrying_site.h"
#include "menus/screens.h"
#include "model/live_site.h"
#include "platform/arguments.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"
#include "settings/run_settings.h"

namespace {

// A command: no console, no prompt, no reading of standard input. One that works alone handles
// Ctrl+C itself; one on the site ends with an exit status for it that its caller can read.
int run_command_line(const folvanta::command_entry& command, folvanta::run_settings& settings) {
  folvanta::platform::command_streams streams;
  if (command.alone != nullptr) {
    const folvanta::exit_status status = command.alone(settings, streams.out(), streams.err());
    streams.out().flush();
    return static_cast<int>(status);
  }
  folvanta::platform::end_with_status_on_ctrl_c(
      static_cast<int>(folvanta::exit_status::interrupted));
  folvanta::site_client client(std::move(settings.site));
  folvanta::live_site site(client, std::move(settings.layout));
  folvanta::request_spacing spacing(settings.pace.sleep_requests);
  folvanta::retrying_site retrying(site, settings.pace.retry, spacing, streams.err());
  folvanta::command_context context{retrying,
                                    client.settings(),
                                    std::move(settings.download_dir),
                                    settings.command,
                                    streams.out(),
                                    streams.err(),
                                    folvanta::platform::standard_error_is_terminal(),
                                    settings.epub,
                                    std::move(settings.library),
                                    settings.pace,
                                    &spacing};
  context.epub_chinese = std::move(settings.epub_chinese);
  context.epub_rar_7z = settings.epub_rar_7z;
  context.transfers = &client;
  const folvanta::exit_status status = command.on_site(context);
  streams.out().flush();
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
    return !terminal.input_started() &&
           client.continue_fetching_ahead(slice, terminal.input_descriptor());
  });
  folvanta::live_site site(client, std::move(settings.layout));
  folvanta::session session{io, site, client.settings(), std::move(settings.download_dir)};
  session.epub = settings.epub;
  session.epub_chinese = settings.epub_chinese;
  session.epub_rar_7z = settings.epub_rar_7z;
  session.library_file = settings.library;
  session.retry = settings.pace.retry;
  session.limit_rate = settings.pace.limit_rate;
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
    std::vector<const char*> argument_texts;
    for (const std::string& argument : arguments) argument_texts.push_back(argument.c_str());
    const std::vector<folvanta::command_syntax> commands = folvanta::command_syntaxes();
    auto parsed = folvanta::parse_run_settings(
        argument_texts, folvanta::process_environment, folvanta::read_text_file,
        {folvanta::build::site_origin, folvanta::build::ca_file, folvanta::build::version},
        commands);
    if (const auto* exit = std::get_if<folvanta::early_exit>(&parsed)) {
      (exit->status == 0 ? std::cout : std::cerr) << exit->text << std::flush;
      return exit->status;  // help, version or a bad setting: nothing has started
    }
    auto& settings = std::get<folvanta::run_settings>(parsed);
    if (const auto* command = folvanta::find_command(settings.command.name)) {
      return run_command_line(*command, settings);
    }
    return run_menus(settings);
  } catch (const std::exception& error) {
    std::cerr << "folvanta: " << error.what() << '\n';
    return 1;
  }
}
