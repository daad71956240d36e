#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "model/site_layout.h"
#include "site/site_client.h"

namespace folvanta {

// Everything a run is told from outside: the command line, FOLVANTA_* variables and the config
// file, with the build's defaults under them. Nothing else in the program reads those.
// `folvanta check`: whether the layout still fits the site.
struct check_request {
  std::string save_pages;  // keep each fetched page in this folder; empty: keep none
  std::string pages;       // check the pages saved in this folder, offline; empty: fetch them
};

struct run_settings {
  site_settings site;        // fetching ahead is `site.prefetch`
  std::string download_dir;  // where picked downloads are saved; empty when none was chosen
  site_layout layout;        // where the site keeps what is read from its pages
  std::optional<check_request> check;  // the check was asked for instead of the menus
};

// What the build fixes, used where no setting is given.
struct build_defaults {
  std::string origin;
  std::string ca_file;  // trusted with `origin` only
  std::string version;
};

// The run ends before anything starts: `text` goes to standard output when `status` is 0 (help,
// version), to standard error otherwise.
struct early_exit {
  std::string text;
  int status = 0;
};

// An environment variable's value; nothing when it is not set.
using environment_lookup = std::function<std::optional<std::string>(const std::string& name)>;

struct file_read {
  enum class outcome { read, missing, unreadable };
  outcome result = outcome::missing;
  std::string text;  // the contents when read; why not when unreadable
};
using file_reader = std::function<file_read(const std::string& path)>;

// Flag over variable over config file over build default. `arguments` starts with the program's
// name, as main receives it.
std::variant<run_settings, early_exit> parse_run_settings(std::span<const char* const> arguments,
                                                          const environment_lookup& environment,
                                                          const file_reader& read_file,
                                                          const build_defaults& build);

// Where the config file is looked for when no --config is given, by the system's convention;
// nothing when the variables it depends on are not set.
enum class config_convention { xdg, windows };
std::optional<std::string> config_file_location(const environment_lookup& environment,
                                                config_convention convention);

// The real world, for main.
std::optional<std::string> process_environment(const std::string& name);
file_read read_text_file(const std::string& path);

}  // namespace folvanta
