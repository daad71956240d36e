#include <unistd.h>

#include <exception>
#include <iostream>

#include "menus/screens.h"

int main() {
  std::ios::sync_with_stdio(false);
  try {
    folvanta::site_libraries libraries;
    folvanta::console io(std::cin, std::cout, isatty(STDOUT_FILENO) == 1);
    folvanta::site_client site(io, folvanta::build_site_settings());
    folvanta::session session{io, site, {}};
    try {
      folvanta::run_program(session);
    } catch (const folvanta::end_of_input&) {
      // The input has ended: the run ends quietly.
    }
    std::cout.flush();
  } catch (const std::exception& error) {
    std::cerr << "folvanta: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
