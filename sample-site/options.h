#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pages.h"

namespace folvanta::sample {

struct options {
  std::filesystem::path state_dir;
  std::string host = "127.0.0.1";
  int port = 8443;
  std::string origin;  // without a trailing slash
  std::filesystem::path catalogue;
  std::optional<std::filesystem::path> log_file;  // none: standard error
  skin look = skin::first;
  int day = 0;  // serve the site as it stands this many days later
  bool help = false;
};

// A command line that cannot be used; what() says why, in one line.
class usage_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `arguments` without the program name. Throws usage_error.
options parse_options(std::span<const std::string_view> arguments,
                      const std::filesystem::path& default_catalogue);

std::string_view usage_text();

}  // namespace folvanta::sample
