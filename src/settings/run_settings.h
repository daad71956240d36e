#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "model/site_layout.h"
#include "platform/regular_file.h"
#include "platform/user_folders.h"
#include "settings/pace_settings.h"
#include "site/site_client.h"
#include "site/site_settings.h"

namespace folvanta {

// ---- Commands for scripts ----
// A command named on the command line, with what was given for it. `name` is empty when none
// was: the run is the menus.
struct command_request {
  std::string name;                // "categories", "latest", "list", "search", "book", …
  std::vector<std::string> words;  // its positional arguments, in order
  std::int64_t page = 1;           // --page
  std::int64_t entry = 0;          // --entry
  bool json = false;               // --json
  std::string batch_file{};        // --batch-file: more LINKs, one a line; "-" for standard input
  bool all = false;                // --all: every book the command can take
  bool force = false;              // --force: past the guards that refuse a change
  bool skip_saved = false;         // --skip-saved: a book the library holds unchanged is skipped
};

// One command the command line knows: its name, what its --help says and what it takes. The
// program's table of commands (commands/command_table.h) holds one for each.
struct command_syntax {
  const char* name;
  const char* summary;
  const char* argument = nullptr;  // its positional argument's name; none when null
  const char* argument_help = nullptr;
  bool many_words = false;         // the argument is one or more words
  bool optional_argument = false;  // the argument may be left out
  bool paged = false;              // takes --page N
  bool entry = false;              // takes --entry N
  bool json = true;                // takes --json
  bool page_folders = false;       // takes --save-pages DIR or --pages DIR (the check)
  bool own_arguments = false;      // every word after its name is its own, read by the command
  bool updating = false;           // takes --all and --force
  bool batch =
      false;  // takes --batch-file FILE (its argument may then be left out) and --skip-saved
};
// ---- end of commands for scripts ----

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
  command_request command;             // the command for scripts to run; no name for the menus
  bool epub = false;         // a saved TXT, or an archive holding one, also gets an EPUB beside it
  std::string epub_chinese;  // the OpenCC configuration that EPUB is converted by; "" for none
  bool epub_rar_7z = false;  // that EPUB is also made from a RAR or 7z archive
  std::string library;       // the library of saved books' file; empty when the library is off
  pace_settings pace;        // retries, Retry-After, rate limit, pause between requests
};

// What the build fixes, used where no setting is given.
struct build_defaults {
  std::string origin;
  std::string ca_file;  // trusted with `origin` only; read at the start as a --ca-file would be
  std::string version;
};

// The run ends before anything starts: `text` goes to standard output when `status` is 0 (help,
// version), to standard error otherwise.
struct early_exit {
  std::string text;
  int status = 0;
};

using platform::environment_lookup;

// Settings files are read whole, and only when they are regular files of at most these sizes.
inline constexpr std::size_t config_file_limit = 1024 * 1024;
inline constexpr std::size_t ca_file_limit = 10 * 1024 * 1024;

using file_read = platform::file_contents;
using file_reader = std::function<file_read(const std::string& path, std::size_t size_limit)>;

// Flag over variable over config file over build default. `arguments` starts with the program's
// name, as main receives it; `commands` are the commands it may name, in the order --help lists
// them.
std::variant<run_settings, early_exit> parse_run_settings(std::span<const char* const> arguments,
                                                          const environment_lookup& environment,
                                                          const file_reader& read_file,
                                                          const build_defaults& build,
                                                          std::span<const command_syntax> commands);

// Where the config file is looked for when no --config is given, in the system's config folder;
// nothing when the variables it depends on are not set.
std::optional<std::string> config_file_location(const environment_lookup& environment);

// Where the library of saved books is kept when no setting names a file, in the system's data
// folder; nothing when the variables it depends on are not set.
std::optional<std::string> library_file_location(const environment_lookup& environment);

// The real world, for main. A settings file (the config file, a CA file) is read as
// platform::read_regular_file reads it.
std::optional<std::string> process_environment(const std::string& name);
file_read read_text_file(const std::string& path, std::size_t size_limit);

}  // namespace folvanta
