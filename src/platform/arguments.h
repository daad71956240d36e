#pragma once

#include <optional>
#include <string>
#include <vector>

namespace folvanta::platform {

// The program's command-line arguments as UTF-8, its name first. On Windows they are read from the
// UTF-16 command line: `argv` holds them in the ANSI code page, which cannot carry every name.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// An environment variable's value as UTF-8 (on Windows read in UTF-16 for the same reason);
// nothing when it is not set.
std::optional<std::string> environment_variable(const std::string& name);

}  // namespace folvanta::platform
