/*
 * Settles how hard a run may press the site: retries, waits, save rate, pauses and parallel saves.
 * Each setting is one pace_option row that holds its flag, environment variable and config key,
 * and the three public functions walk the same list of rows. Flags and config values are gathered
 * as plain text under the config key; settle_pace then picks one source per setting and apply
 * turns its text into a number within range. Every source thus meets the same limits and the same
 * messages.
 */
#include "settings/pace_options.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include <CLI/CLI.hpp>

namespace folvanta {
namespace {

// The key also serves as the name in the flags and config maps, so it must be unique among the
// rows.
struct pace_option {
  const char* flag;
  const char* variable;
  const char* key;
  const char* type_name;
  const char* help;
};
constexpr pace_option retries_option{"--retries", "FOLVANTA_RETRIES", "retries", "N",
                                     "try a request that failed in a way that may pass\n"
                                     "(no connection, a reset, a stall, HTTP 408, 429,\n"
                                     "500, 502, 503, 504) again up to N times (default 3)"};
constexpr pace_option wait_max_option{"--retry-wait-max", "FOLVANTA_RETRY_WAIT_MAX",
                                      "retry_wait_max", "SECONDS",
                                      "honour a Retry-After up to this long (default 120);\n"
                                      "a longer one is a failure"};
constexpr pace_option limit_rate_option{"--limit-rate", "FOLVANTA_LIMIT_RATE", "limit_rate", "RATE",
                                        "save at most RATE bytes a second, each file (K and\n"
                                        "M suffixes: 500K, 2M)"};
constexpr pace_option sleep_option{"--sleep-requests", "FOLVANTA_SLEEP_REQUESTS", "sleep_requests",
                                   "SECONDS",
                                   "a command waits this long before each request\n"
                                   "after its first (a batch of get: between books too)"};
constexpr pace_option jobs_option{"--jobs", "FOLVANTA_JOBS", "jobs", "N",
                                  "save up to N files at once in a batch of get (1 to\n"
                                  "8, default 1)"};
// Holds pointers, not copies, because apply tells the options apart by address. The order is also
// the order in which settle_pace looks for problems.
constexpr const pace_option* pace_options[] = {&retries_option, &wait_max_option,
                                               &limit_rate_option, &sleep_option, &jobs_option};

// A plain decimal number: digits, at most one point.
std::optional<double> read_decimal(std::string_view text) {
  // A digit is required on both sides of the point, so ".5" and "5." are refused, as is an empty
  // text; front() and back() need the empty test before them.
  if (text.empty() || text.front() == '.' || text.back() == '.') return std::nullopt;
  bool point = false;
  for (const char c : text) {
    // A second point falls through to the digit test and is refused there, so "1.2.3" is no
    // number. Signs and exponents fail the same test: "-1" and "1e3" give nothing.
    if (c == '.' && !point) {
      point = true;
    } else if (c < '0' || c > '9') {
      return std::nullopt;
    }
  }
  return std::stod(std::string(text));
}

std::optional<long> read_whole(std::string_view text, long most) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so the end is compared too: "5x"
  // would otherwise read as 5. A number too large for long comes back as an error, not as a
  // wrapped value.
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > most) {
    return std::nullopt;
  }
  return value;
}

// Sets one setting from its text; the problem when the text says no usable value.
std::optional<std::string> apply(const pace_option& option, std::string_view text,
                                 pace_settings& pace) {
  // The last branch takes whatever was not matched before it, which is sleep_option now. A new
  // option needs a branch of its own, or its text would set the pause.
  if (&option == &retries_option) {
    const auto retries = read_whole(text, 100);
    if (!retries) return "must be a whole number from 0 to 100";
    pace.retry.retries = static_cast<int>(*retries);
  } else if (&option == &wait_max_option) {
    const auto seconds = read_whole(text, 86400);
    if (!seconds) return "must be a whole number of seconds from 0 to 86400";
    pace.retry.wait_max = std::chrono::seconds(*seconds);
  } else if (&option == &limit_rate_option) {
    double unit = 1;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) unit = 1024;
    if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) unit = 1024 * 1024;
    // The suffix is cut off before the number is read: "500K" gives 500 * 1024 = 512000 and "1.5k"
    // gives 1536. A lone "K" leaves an empty text, which is refused.
    const auto number = read_decimal(unit == 1 ? text : text.substr(0, text.size() - 1));
    // The limits apply after the unit: "0.5" is refused but "0.5K" is 512. The upper one keeps the
    // product well inside uint64_t for the cast below.
    if (!number || *number * unit < 1 || *number * unit > 1e12) {
      return "must be bytes a second, 1 or more, with K or M for KiB or MiB";
    }
    pace.limit_rate = static_cast<std::uint64_t>(*number * unit);
  } else if (&option == &jobs_option) {
    const auto jobs = read_whole(text, 8);
    if (!jobs || *jobs < 1) return "must be a whole number from 1 to 8";
    pace.jobs = static_cast<int>(*jobs);
  } else {
    const auto seconds = read_decimal(text);
    if (!seconds || *seconds > 3600) return "must be seconds from 0 to 3600, such as 1.5";
    // Rounded to the nearest millisecond: 1.5 becomes 1500 ms, and 0.0004 becomes 0, which is no
    // pause.
    pace.sleep_requests = std::chrono::milliseconds(std::llround(*seconds * 1000));
  }
  return std::nullopt;
}

}  // namespace

// The callbacks keep a reference to `flags`, so the map must outlive the parsing of `app`. A flag
// given twice counts with its last value; nothing is checked here, only stored.
void add_pace_options(CLI::App& app, std::map<std::string, std::string>& flags) {
  for (const pace_option* option : pace_options) {
    app.add_option_function<std::string>(
           option->flag,
           [&flags, key = option->key](const std::string& value) { flags[key] = value; },
           option->help)
        ->type_name(option->type_name)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
}

std::optional<outcome<std::string, wrong_type>> pace_key_text(std::string_view key,
                                                              const toml::node& node) {
  using text_or_wrong = outcome<std::string, wrong_type>;
  // Numbers are turned back into text so that `retries = 5` and `retries = "5"` take the same path
  // through apply. A boolean, date, list or table of a known key gives wrong_type, while an
  // unknown key gives nothing, so the caller can tell the two apart.
  for (const pace_option* option : pace_options) {
    if (key != option->key) continue;
    if (const auto* text = node.as_string()) return text_or_wrong(text->get());
    if (const auto* whole = node.as_integer()) return text_or_wrong(std::to_string(whole->get()));
    if (const auto* number = node.as_floating_point()) {
      std::ostringstream text;
      text << number->get();
      return text_or_wrong(text.str());
    }
    return text_or_wrong(wrong_type{std::string(option->key) + " must be a number or a string"});
  }
  return std::nullopt;
}

outcome<pace_settings, pace_problem> settle_pace(const std::map<std::string, std::string>& flags,
                                                 const platform::environment_lookup& environment,
                                                 const std::map<std::string, pace_given>& config) {
  // Starts from the defaults in pace_settings; a setting that no source gives is left as it is.
  pace_settings pace;
  for (const pace_option* option : pace_options) {
    std::optional<pace_given> chosen;
    if (const auto flag = flags.find(option->key); flag != flags.end()) {
      chosen = pace_given{flag->second, option->flag};
    } else if (auto variable = environment(option->variable); variable && !variable->empty()) {
      chosen = pace_given{std::move(*variable), option->variable};
    } else if (const auto key = config.find(option->key); key != config.end()) {
      chosen = key->second;
    }
    if (!chosen) continue;
    // Just the chosen text is checked, so a bad config value goes unnoticed while a flag overrides
    // it. The first problem ends the loop, and the settings made so far are not returned.
    if (auto problem = apply(*option, chosen->value, pace)) {
      return pace_problem{std::move(*chosen), std::move(*problem)};
    }
  }
  return pace;
}

}  // namespace folvanta
