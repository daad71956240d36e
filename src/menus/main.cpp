#include <exception>
#include <iostream>

#include "build_settings.h"
#include "menus/screens.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"

namespace {

// The site and the trust this executable was built for.
folvanta::site_settings build_site_settings() {
  folvanta::site_settings settings;
  settings.origin = folvanta::build::site_origin;
  settings.ca_file = folvanta::build::ca_file;
  return settings;
}

}  // namespace

int main() {
  try {
    folvanta::platform::interrupt_handling interrupts;
    folvanta::site_libraries libraries;
    folvanta::platform::standard_console terminal;
    folvanta::console io(terminal.in(), terminal.out(), terminal.is_terminal());
    folvanta::site_client site(io, build_site_settings());
    folvanta::session session{io, site, {}};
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
