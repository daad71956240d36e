#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/console.h"

namespace folvanta {

// What a screen's command did with the typed line.
enum class reply {
  stay,          // the command ran (or paused); draw the screen again
  leave,         // the screen returns to its caller
  not_a_command  // no command of the screen: the loop pauses with "请输入正确的指令"
};

using screen_body = std::function<std::vector<std::string>()>;
using screen_commands = std::function<reply(const std::string& typed_line)>;

// The cycle every menu screen runs: clear, draw the body, read at "请输入: ", clear, then "cls"
// (an empty line and a redraw), the screen's own commands, or the pause. Returns when a command
// leaves the screen.
void run_menu(console& io, const screen_body& body, const screen_commands& commands);

// The entry that a typed line chooses: be_int of the whole line, when it is at least 0 and below
// `count`.
std::optional<std::size_t> chosen_entry(const std::string& typed_line, std::size_t count);

// Appends one item line per text, numbered from 0.
void add_item_lines(std::vector<std::string>& body, std::span<const std::string> texts);

}  // namespace folvanta
