#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "menus/screens.h"

namespace folvanta::testing {

// A screen transcript kept in tests/golden/NAME.txt: the lines typed, one a line, under "typed:",
// then everything the screens wrote under "shown:", where each clear's 42 line feeds are written
// as one line "«clear»". Run with FOLVANTA_UPDATE_GOLDEN=1 to write the "shown:" part anew after an
// intended change.
struct golden_transcript {
  std::string typed;     // the console's input
  std::string expected;  // what it should show, the clears expanded
};
golden_transcript read_golden(std::string_view name);

// What a run needs beyond the site held in memory, for the screens that fetch a file.
struct run_setting {
  site_settings reach{};  // how a picked download reaches its server
  // Parts of the output that differ from run to run (a server's port, a temporary folder): each
  // value is written in the file as its name, such as "«origin»".
  std::vector<std::pair<std::string, std::string>> placeholders{};
};

// Runs `screen` on a session over `site` with the golden file's typed lines, until it returns or
// the input ends, and compares what it showed with the file (or writes it, when updating).
using screen_under_test = std::function<void(session&)>;
void expect_golden(std::string_view name, site_model& site, const screen_under_test& screen,
                   const run_setting& setting = {});

// What the screen shows for `typed`, run as expect_golden runs it, placeholders put in.
std::string run_with_input(const std::string& typed, site_model& site,
                           const screen_under_test& screen, const run_setting& setting = {});

// Runs `screen` with each of `typed_instead` in place of the first typed line of the golden file
// `name` that is exactly `line`, and expects the same output as the file's: the ways of typing one
// command that must all mean it.
void expect_same_as_golden(std::string_view name, std::string_view line,
                           const std::vector<std::string>& typed_instead, site_model& site,
                           const screen_under_test& screen);

// Between the compact form of the files and the bytes the console writes.
std::string expand_clears(std::string_view compact);
std::string compact_clears(std::string_view shown);

}  // namespace folvanta::testing
