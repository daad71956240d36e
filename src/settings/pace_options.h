#pragma once
// The pace settings as a flag, a FOLVANTA_* variable and a config key each, read here so that
// run_settings only hands them over.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "platform/user_folders.h"
#include "settings/pace_settings.h"
#include "text/outcome.h"

namespace CLI {
class App;
}

namespace folvanta {

// A value as one source gave it: "--retries", "FOLVANTA_RETRIES" or "FILE:LINE: retries".
struct pace_given {
  std::string value;
  std::string source;
};

// The options, each landing in `flags` under its config key when given.
void add_pace_options(CLI::App& app, std::map<std::string, std::string>& flags);

// A config file's key: nothing when it is no pace key, else its value as text or what is wrong
// with its type.
struct wrong_type {
  std::string message;
};
std::optional<outcome<std::string, wrong_type>> pace_key_text(std::string_view key,
                                                              const toml::node& node);

// The config keys, for the config file's list of keys.
inline constexpr std::string_view pace_keys =
    "retries, retry_wait_max, limit_rate, sleep_requests and jobs";

// What is wrong with one value: the value, where it came from, and why.
struct pace_problem {
  pace_given given;
  std::string problem;
};
// Flag over variable (an empty one counts as unset) over config file over the default.
outcome<pace_settings, pace_problem> settle_pace(const std::map<std::string, std::string>& flags,
                                                 const platform::environment_lookup& environment,
                                                 const std::map<std::string, pace_given>& config);

}  // namespace folvanta
