/*
 * Goes on to the main menu only when the start menu ended with the choice to load, even if that
 * load failed.
 */
#include "menus/screens.h"

namespace folvanta {

void run_program(session& s) {
  if (loading_menu(s)) main_menu(s);
}

}  // namespace folvanta
