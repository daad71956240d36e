/*
 * Copies arguments and environment values byte for byte, without conversion; a variable set to
 * nothing gives an empty string, not nullopt.
 */
#include "platform/arguments.h"

#include <cstdlib>

namespace folvanta::platform {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace folvanta::platform
