#include <exception>
#include <iostream>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "build_settings.h"
#include "commands/epub_command.h"
#include "menus/screens.h"
#include "platform/arguments.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"
#include "settings/run_settings.h"

int main(int argc, char** argv) {
  try {
    folvanta::platform::interrupt_handling interrupts;
    folvanta::site_libraries libraries;  // libcurl checks the addresses among the settings
    const std::vector<std::string> arguments = folvanta::platform::utf8_arguments(argc, argv);
    if (arguments.size() > 1 && arguments[1] == "epub") {
      return folvanta::run_epub_command(std::span(arguments).subspan(2), std::cout, std::cerr);
    }
    std::vector<const char*> argument_texts;
    for (const std::string& argument : arguments) argument_texts.push_back(argument.c_str());
    auto parsed = folvanta::parse_run_settings(
        argument_texts, folvanta::process_environment, folvanta::read_text_file,
        {folvanta::build::site_origin, folvanta::build::ca_file, folvanta::build::version});
    if (const auto* exit = std::get_if<folvanta::early_exit>(&parsed)) {
      (exit->status == 0 ? std::cout : std::cerr) << exit->text << std::flush;
      return exit->status;  // help, version or a bad setting: nothing has started
    }
    auto& settings = std::get<folvanta::run_settings>(parsed);

    folvanta::platform::standard_console terminal;
    folvanta::console io(terminal.in(), terminal.out(), terminal.is_terminal());
    folvanta::site_client site(io, std::move(settings.site));
    folvanta::session session{io, site, {}, std::move(settings.download_dir)};
    try {
      folvanta::fetch_home_ahead(session);
      folvanta::run_program(session);
    } catch (const folvanta::end_of_input&) {
      // The input has ended: the run ends quietly.
    }
  } catch (const std::exception& error) {
    std::cerr << "folvanta: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
