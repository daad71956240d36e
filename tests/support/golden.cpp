/*
 * Runs screens on typed input held in memory and compares their output with transcripts kept in
 * files. A transcript is split into its typed and shown parts, the typed part is fed to the
 * screen, and the output is checked or, in update mode, written back. Long runs of line feeds are
 * folded into markers in the files and unfolded on reading.
 */
#include "support/golden.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace folvanta::testing {
namespace {

constexpr std::size_t clear_feed_length = 42;
constexpr std::string_view clear_marker = "«clear»\n";
constexpr std::string_view typed_heading = "typed:\n";
constexpr std::string_view shown_heading = "shown:\n";

std::string golden_path(std::string_view name) {
  return std::string(FOLVANTA_SOURCE_DIR) + "/tests/golden/" + std::string(name) + ".txt";
}

bool updating() {
  const char* update = std::getenv("FOLVANTA_UPDATE_GOLDEN");
  return update && std::string_view(update) == "1";
}

}  // namespace

std::string run_with_input(const std::string& typed, site_model& site,
                           const screen_under_test& screen, const run_setting& setting) {
  std::istringstream in(typed);
  std::ostringstream out;
  console io(in, out, false);
  session s{io, site, setting.reach};
  // Running out of input is a normal end of a run: what was written up to then is still the
  // result.
  try {
    screen(s);
  } catch (const end_of_input&) {
  }
  std::string shown = out.str();
  for (const auto& [name, value] : setting.placeholders) {
    // The search goes on behind the inserted name, so a name that contains its own value is not
    // replaced again without end. An empty value is skipped, since it would match everywhere.
    for (std::size_t at = shown.find(value); !value.empty() && at != shown.npos;
         at = shown.find(value, at + name.size())) {
      shown.replace(at, value.size(), name);
    }
  }
  return shown;
}

std::string expand_clears(std::string_view compact) {
  std::string shown;
  for (std::size_t at = 0; at < compact.size();) {
    if (compact.substr(at).starts_with(clear_marker)) {
      shown.append(clear_feed_length, '\n');
      at += clear_marker.size();
    } else {
      shown.push_back(compact[at++]);
    }
  }
  return shown;
}

std::string compact_clears(std::string_view shown) {
  std::string compact;
  for (std::size_t at = 0; at < shown.size();) {
    if (shown[at] != '\n') {
      compact.push_back(shown[at++]);
      continue;
    }
    // For example, 85 line feeds are two clears of 42 with 1 left over, which gives one line feed
    // and then two markers.
    std::size_t run = shown.find_first_not_of('\n', at);
    run = (run == shown.npos ? shown.size() : run) - at;
    // A run of line feeds holds as many clears as fit; what is left ends lines before them.
    compact.append(run % clear_feed_length, '\n');
    for (std::size_t n = 0; n < run / clear_feed_length; ++n) compact.append(clear_marker);
    at += run;
  }
  return compact;
}

golden_transcript read_golden(std::string_view name) {
  std::ifstream file(golden_path(name), std::ios::binary);
  if (!file) throw std::runtime_error("no golden file " + golden_path(name));
  std::stringstream read;
  read << file.rdbuf();
  const std::string text = read.str();
  // The first match splits the file, so the typed part cannot itself contain this heading.
  const std::size_t shown = text.find(shown_heading);
  if (!text.starts_with(typed_heading) || shown == text.npos) {
    throw std::runtime_error(golden_path(name) + ": no \"typed:\" and \"shown:\" parts");
  }
  return {text.substr(typed_heading.size(), shown - typed_heading.size()),
          expand_clears(std::string_view(text).substr(shown + shown_heading.size()))};
}

void expect_golden(std::string_view name, site_model& site, const screen_under_test& screen,
                   const run_setting& setting) {
  // The file is read even when updating, because its typed lines drive the run. A new golden file
  // therefore needs both headings before its first update, though nothing has to follow "shown:".
  const golden_transcript golden = read_golden(name);
  const std::string shown = run_with_input(golden.typed, site, screen, setting);
  if (updating()) {
    std::ofstream(golden_path(name), std::ios::binary | std::ios::trunc)
        << typed_heading << golden.typed << shown_heading << compact_clears(shown);
    return;
  }
  // Both sides are compared in compact form, so a mismatch prints one marker for a clear instead
  // of 42 empty lines.
  EXPECT_EQ(compact_clears(golden.expected), compact_clears(shown)) << "golden file: " << name;
}

void expect_same_as_golden(std::string_view name, std::string_view line,
                           const std::vector<std::string>& typed_instead, site_model& site,
                           const screen_under_test& screen) {
  const golden_transcript golden = read_golden(name);
  // The first typed line that is exactly `line`: found as a whole line among line ends.
  std::string lines(1, '\n');
  lines.append(golden.typed);
  std::string wanted(1, '\n');
  wanted.append(line).push_back('\n');
  // The line feed put in front makes an index in `lines` of the match equal to the index of the
  // line itself in golden.typed. With "a\nb\n" typed and "b" wanted, the match is at 2, which is
  // where "b" stands in the typed text.
  const std::size_t at = lines.find(wanted);
  // A failed ASSERT returns from this function, so the replacements below have a valid position.
  ASSERT_NE(at, std::string::npos) << "golden file " << name << " does not type " << line;
  for (const std::string& typed : typed_instead) {
    std::string variant = golden.typed;
    variant.replace(at, line.size(), typed);
    EXPECT_EQ(compact_clears(golden.expected),
              compact_clears(run_with_input(variant, site, screen)))
        << "golden file " << name << ", typed " << typed << " instead of " << line;
  }
}

}  // namespace folvanta::testing
