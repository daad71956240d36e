/*
 * Drives a menu screen through two callbacks, one giving the lines to show and one acting on the
 * typed line, and turns typed numbers into entry indexes.
 */
#include "console/menu_loop.h"

#include "console/text.h"

namespace folvanta {

void run_menu(console& io, const screen_body& body, const screen_commands& commands) {
  while (true) {
    io.clear();
    for (const std::string& line : body()) io.write_line(line);
    const std::string typed_line = io.read_line(command_prompt);
    io.clear();
    if (typed_line == "cls") {
      io.write_line("");
      continue;
    }
    switch (commands(typed_line)) {
      case reply::stay:
        break;
      case reply::leave:
        return;
      case reply::not_a_command:
        pause(io, no_such_command);
        break;
    }
  }
}

std::optional<std::size_t> chosen_entry(const std::string& typed_line, std::size_t count) {
  const std::int64_t number = be_int(typed_line);
  // Text that is no number arrives as -1 and is dropped here. With 3 entries, "2" chooses index 2
  // and "3" chooses nothing.
  if (number < 0 || static_cast<std::uint64_t>(number) >= count) return std::nullopt;
  return static_cast<std::size_t>(number);
}

void add_item_lines(std::vector<std::string>& body, std::span<const std::string> texts) {
  for (std::size_t n = 0; n < texts.size(); ++n) body.push_back(item_line(n, texts[n]));
}

}  // namespace folvanta
