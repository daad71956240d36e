/*
 * Reads the TOML config file into config_values, noting for most values the file and line they
 * came from, so that a later refusal can name the place. read_config fetches the text, parses it
 * and passes the top-level keys to read_entry in file order. read_entry checks each value's type
 * and makes paths absolute where it can. The first problem throws usage_error, so a result is
 * returned only when every key was accepted.
 */
#include <algorithm>
#include <filesystem>
#include <vector>

#include <toml++/toml.h>

#include "settings/dotted_keys.h"
#include "settings/setting_sources.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

// Each name carries its article, as it is put straight after "not" in messages.
std::string type_name(toml::node_type type) {
  switch (type) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a floating-point number";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

// A path in the config file may start with "~/" for the home folder, as it would in a shell; a
// relative one is taken from the config file's folder, not from wherever the program was started.
std::string resolve_path(const given_value& given, const std::string& config_path,
                         const environment_lookup& environment) {
  // With the config file at /etc/f/config.toml, "ca.pem" becomes /etc/f/ca.pem and "~/ca.pem" goes
  // below the home folder. Only "~" and "~/" are expanded: "~other/x" is an ordinary relative
  // path.
  const std::string& path = given.value;
  if (path == "~" || path.starts_with("~/")) {
    const std::optional<std::string> home = platform::home_folder(environment);
    // refuse must not return, as the lines below read *home.
    if (!home) refuse(given, "no home folder is known to put in place of ~");
    if (path == "~") return *home;
    return utf8_of(path_from_utf8(*home) / path_from_utf8(path.substr(2)));
  }
  const std::filesystem::path named = path_from_utf8(path);
  if (!named.is_relative()) return path;
  return utf8_of(path_from_utf8(config_path).parent_path() / named);
}

// One key of the config file, `where` its place for messages, read into `values`.
void read_entry(const std::string& name, const toml::node& node, const std::string& where,
                const std::string& path, const environment_lookup& environment,
                config_values& values) {
  // The one key kept as a plain bool, without its place in the file.
  if (name == prefetch_key) {
    if (!node.is_boolean()) {
      throw usage_error(where + ": prefetch must be true or false, not " + type_name(node.type()));
    }
    values.prefetch = node.as_boolean()->get();
    return;
  }
  for (const switch_setting* each : {&epub_switch, &epub_rar_7z_switch}) {
    if (name != each->key) continue;
    if (!node.is_boolean()) {
      throw usage_error(where + ": " + name + " must be true or false, not " +
                        type_name(node.type()));
    }
    values.switches[name] =
        given_value{node.as_boolean()->get() ? "true" : "false", where + ": " + name};
    return;
  }
  if (name == library_key) {
    // A file, or false for no library; true is the default file.
    if (node.is_boolean()) {
      // An empty value stands for no library. true stores nothing, which leaves the default file
      // in force.
      if (!node.as_boolean()->get()) values.library = given_value{"", where + ": library"};
      return;
    }
    if (!node.is_string()) {
      throw usage_error(where + ": library must be a string or false, not " +
                        type_name(node.type()));
    }
    given_value given{node.as_string()->get(), where + ": library"};
    // An empty string would otherwise be taken for false, whose stored form it is.
    if (given.value.empty()) refuse(given, "must not be empty (false turns the library off)");
    given.value = resolve_path(given, path, environment);
    values.library = std::move(given);
    return;
  }
  // Two answers in one: an empty result means that name is no pace key and the search goes on,
  // while a failure inside it means the key is known but its value is bad.
  if (const auto pace = pace_key_text(name, node)) {
    if (!*pace) throw usage_error(where + ": " + pace->failure().message);
    values.pace[name] = pace_given{**pace, where + ": " + name};
    return;
  }
  const auto known =
      std::find_if(std::begin(text_settings), std::end(text_settings),
                   [&](const text_setting* setting) { return name == setting->key; });
  // A misspelt key is an error, not skipped. The list in the message is written by hand, so a new
  // key must be added there too.
  if (known == std::end(text_settings)) {
    throw usage_error(where + ": unknown key '" + escaped_line(name) +
                      "' (the keys are site, ca_file, download_dir, proxy, layout, prefetch, "
                      "epub, epub_rar_7z, epub_chinese, library, " +
                      std::string(pace_keys) + ")");
  }
  if (!node.is_string()) {
    throw usage_error(where + ": " + name + " must be a string, not " + type_name(node.type()));
  }
  given_value given{node.as_string()->get(), where + ": " + name};
  // Only these three name files or folders; the other texts, such as site and proxy, must not be
  // joined to a folder.
  if (*known == &ca_file_setting || *known == &download_dir_setting || *known == &layout_setting) {
    // An empty value stays empty; resolved, it would turn into the config file's own folder.
    if (!given.value.empty()) given.value = resolve_path(given, path, environment);
  }
  values.texts[name] = std::move(given);
}

}  // namespace

config_values read_config(const std::string& path, bool named, const file_reader& read_file,
                          const environment_lookup& environment) {
  const file_read file = read_file(path, config_file_limit);
  if (file.result == file_read::outcome::missing) {
    // A missing file is an error only when the user asked for that file.
    if (named) throw usage_error(escaped_line(path) + ": the config file does not exist");
    return {};  // no config file is the usual case
  }
  if (file.result == file_read::outcome::unreadable) {
    throw usage_error(escaped_line(path) +
                      ": cannot read the config file: " + escaped_line(file.text));
  }
  // Comes before the parse, so a text with such a key never reaches toml::parse.
  if (const auto problem = overdotted_key(file.text))
    throw usage_error(escaped_line(path) + ":" + *problem);
  toml::table table;
  try {
    table = toml::parse(std::string_view(file.text), std::string_view(path));
  } catch (const toml::parse_error& error) {
    throw usage_error(escaped_line(path) + ":" + std::to_string(error.source().begin.line) + ": " +
                      escaped_line(error.description()));
  }

  // The table is ordered by key; the first problem reported is the first in the file.
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (const auto& [key, node] : table) entries.emplace_back(&key, &node);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const auto& first = a.first->source().begin;
    const auto& second = b.first->source().begin;
    return std::pair(first.line, first.column) < std::pair(second.line, second.column);
  });

  config_values values;
  for (const auto& [key, node] : entries) {
    read_entry(std::string(key->str()), *node,
               escaped_line(path) + ":" + std::to_string(key->source().begin.line), path,
               environment, values);
  }
  return values;
}

}  // namespace folvanta
