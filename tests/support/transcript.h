#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "menus/screens.h"
#include "support/https_fixture.h"

namespace folvanta::testing {

// Expected console text, built from the screens' fixed texts.
std::string clear_feed();                                          // 42 line feeds
std::string lines(std::initializer_list<std::string_view> texts);  // each followed by "\n"
std::string lines(const std::vector<std::string>& texts);
// A freshly cleared screen showing `body`, then the command prompt.
std::string screen(const std::vector<std::string>& body);
std::string pause_after_clear(std::string_view message);  // clear feed, then the pause's prompt

inline const std::string frame(20, '-');
inline const std::string prompt = "请输入: ";
inline const std::string no_such_command = "请输入正确的指令";

std::vector<std::string> start_menu_body();

using screen_under_test = std::function<void(session&)>;

// Runs `screen` against `server` with `typed` as the console's input until the screen returns or
// the input ends, and gives everything written to the console. `home_page`, when given, is parsed
// into the session's home document first, as a successful load would.
std::string talk(const https_fixture& server, std::string_view typed,
                 const screen_under_test& screen = run_program, std::string_view home_page = {});

}  // namespace folvanta::testing
