/*
 * Reads a layout file, TOML text that says where things stand on the site's pages, into a
 * site_layout. Text goes through parse_table, then read_into sends each section to its reader:
 * site and check have readers of their own, while the other sections are looked up in one table
 * that ties a key to a kind of check and a field. The built-in layout is read once and kept, and
 * read_layout lays a user's file over a copy of it, so a key that file leaves out keeps its
 * built-in value. The first problem ends the reading: refuse throws a layout_error that names file
 * and line.
 */
#include "settings/layout_file.h"

#include <algorithm>
#include <array>
#include <vector>

#include <toml++/toml.h>

#include "built_in_layout.h"
#include "settings/address_templates.h"
#include "settings/dotted_keys.h"
#include "site/document.h"
#include "text/printable.h"

namespace folvanta {
namespace {

// What a key's string must be, which decides the test value_problem runs on it. Kinds that look
// alike stay apart because each allows its own placeholders or its own kind of XPath result.
enum class value_kind {
  elements,
  texts,
  address,
  more_link,
  listing_template,
  search_template,
  encoding
};

// One key of the layout file.
struct layout_key {
  // Section and name are compared as a pair, since book_title and book_link each stand in several
  // sections. The field is a pointer to member, so one assignment in read_expression_section
  // serves every entry.
  std::string_view section;
  std::string_view name;
  value_kind kind;
  std::string site_layout::*field;
};

// To add a key, add its field to site_layout and a row here. Its section must also stand in
// `sections`, or read_into refuses the section before this table is searched.
constexpr std::array layout_keys{
    layout_key{"addresses", "home", value_kind::address, &site_layout::addresses_home},
    layout_key{"addresses", "latest", value_kind::address, &site_layout::addresses_latest},
    layout_key{"addresses", "search", value_kind::search_template, &site_layout::addresses_search},
    layout_key{"addresses", "listing_page", value_kind::listing_template,
               &site_layout::addresses_listing_page},
    layout_key{"addresses", "book_prefix", value_kind::address,
               &site_layout::addresses_book_prefix},
    layout_key{"addresses", "download_prefix", value_kind::address,
               &site_layout::addresses_download_prefix},
    layout_key{"addresses", "latest_more_link", value_kind::more_link,
               &site_layout::addresses_latest_more_link},
    layout_key{"home", "category_titles", value_kind::texts, &site_layout::home_category_titles},
    layout_key{"home", "category_blocks", value_kind::elements, &site_layout::home_category_blocks},
    layout_key{"home", "books", value_kind::elements, &site_layout::home_books},
    layout_key{"home", "book_title", value_kind::texts, &site_layout::home_book_title},
    layout_key{"home", "book_link", value_kind::texts, &site_layout::home_book_link},
    layout_key{"home", "more_links", value_kind::texts, &site_layout::home_more_links},
    layout_key{"listing", "books", value_kind::elements, &site_layout::listing_books},
    layout_key{"listing", "book_title", value_kind::texts, &site_layout::listing_book_title},
    layout_key{"listing", "book_link", value_kind::texts, &site_layout::listing_book_link},
    layout_key{"latest", "books", value_kind::elements, &site_layout::latest_books},
    layout_key{"latest", "book_title", value_kind::texts, &site_layout::latest_book_title},
    layout_key{"latest", "book_link", value_kind::texts, &site_layout::latest_book_link},
    layout_key{"book", "title", value_kind::texts, &site_layout::book_title},
    layout_key{"book", "size", value_kind::texts, &site_layout::book_size},
    layout_key{"book", "description", value_kind::texts, &site_layout::book_description},
    layout_key{"book", "download_links", value_kind::texts, &site_layout::book_download_links},
    layout_key{"book", "cover", value_kind::texts, &site_layout::book_cover},
    layout_key{"downloads", "entries", value_kind::elements, &site_layout::downloads_entries},
    layout_key{"downloads", "label", value_kind::texts, &site_layout::downloads_label},
    layout_key{"downloads", "link", value_kind::texts, &site_layout::downloads_link},
};
// The section names read_into accepts. All but site and check take their keys from layout_keys.
constexpr std::array sections{"site",   "addresses", "home",      "listing",
                              "latest", "book",      "downloads", "check"};

// Control characters in a file's text would break the one error line.
std::string shown(std::string_view text) {
  std::string line;
  for (const char ch : text) {
    // The cast matters where char is signed: the bytes of a UTF-8 character from 0x80 up would be
    // negative, compare as less than 0x20 and turn into '?'. With it only real control bytes
    // change, so a tab (0x09) becomes '?' and "é" stays.
    const auto byte = static_cast<unsigned char>(ch);
    line += byte < 0x20 || byte == 0x7F ? '?' : ch;
  }
  return line;
}

// Callers go on to use a pointer or an iterator right after the test that led here, with no return
// between, so this must never come back.
[[noreturn]] void refuse(std::string_view path, std::size_t line, std::string_view problem) {
  // Neutralised whole, as every line the program writes is: a C1 or bidi control in the file's
  // text or in libxml2's message must not reach the terminal either.
  throw layout_error(neutralise(shown(path) + ":" + std::to_string(line) + ": " + shown(problem)));
}

[[noreturn]] void refuse(std::string_view path, const toml::source_region& where,
                         std::string_view problem) {
  // The line where the key or value begins, so a problem in a value that spans several lines
  // points to its first one.
  refuse(path, where.begin.line, problem);
}

// The placeholders a template may hold, by its kind.
std::vector<std::string_view> placeholders_of(value_kind kind) {
  // Kinds without placeholders get an empty list, and with it template_problem turns down each
  // brace in the text.
  if (kind == value_kind::search_template) return {"{keyword}", "{page}"};
  if (kind == value_kind::listing_template) return {"{more}", "{page}"};
  return {};
}

// Why a template cannot be used: a "{…}" that is not one of its placeholders.
std::optional<std::string> template_problem(std::string_view text, value_kind kind) {
  const std::vector<std::string_view> known = placeholders_of(kind);
  // Takes each '{' up to the next '}'. In "/s?q={keyword}" the brace opens at 5 and closes at 13,
  // so 13 - 5 + 1 = 9 characters, "{keyword}", are looked up. Without a closing brace the rest of
  // the text is taken, which equals no placeholder and is refused.
  for (std::size_t open = text.find('{'); open != text.npos; open = text.find('{', open + 1)) {
    const std::size_t close = text.find('}', open);
    const std::string_view placeholder =
        text.substr(open, close == text.npos ? text.npos : close - open + 1);
    if (std::find(known.begin(), known.end(), placeholder) == known.end()) {
      return "unknown placeholder '" + shown(placeholder) + "'";
    }
  }
  // With no placeholders known, a '{' has already been refused in the loop, so what can be left
  // here is a '}' on its own.
  if (text.find('}') != text.npos && known.empty()) return "unknown placeholder '}'";
  return std::nullopt;
}

// Gives the reason a value cannot be used, without file or line; the caller puts the key's name in
// front and passes it to refuse.
std::optional<std::string> value_problem(std::string_view value, value_kind kind) {
  switch (kind) {
    case value_kind::elements:
      return xpath_problem(value, xpath_yield::elements);
    case value_kind::texts:
      return xpath_problem(value, xpath_yield::texts);
    case value_kind::more_link:
      return template_problem(value, kind);
    case value_kind::address:
    case value_kind::listing_template:
    case value_kind::search_template:
      // Placeholders are tested first, so a misspelt one is reported by its name and
      // address_template_problem sees just the ones its kind knows.
      if (auto problem = template_problem(value, kind)) return problem;
      return address_template_problem(value, kind == value_kind::address ? template_kind::path
                                             : kind == value_kind::search_template
                                                 ? template_kind::search
                                                 : template_kind::listing);
    case value_kind::encoding:
      break;
  }
  return std::nullopt;
}

std::string dotted(std::string_view section, std::string_view name) {
  return std::string(section) + "." + std::string(name);
}

text_encoding read_encoding(const toml::node& node, std::string_view path, std::string_view key) {
  const auto* value = node.as_string();
  if (!value) refuse(path, node.source(), std::string(key) + " must be a string");
  // The comparison is exact: "UTF-8" in capitals is refused like any other name that is not
  // listed.
  if (value->get() == "utf-8") return text_encoding::utf8;
  if (value->get() == "gb18030") return text_encoding::gb18030;
  refuse(
      path, node.source(),
      std::string(key) + ": '" + shown(value->get()) + "' is no encoding here (utf-8 or gb18030)");
}

// Returns a new list rather than adding to one, which is why a user's markers replace the built-in
// ones. An empty list is accepted and leaves no markers.
std::vector<std::string> read_markers(const toml::node& node, std::string_view path) {
  const auto* list = node.as_array();
  if (!list) refuse(path, node.source(), "check.blocked_markers must be a list of strings");
  std::vector<std::string> markers;
  for (const toml::node& item : *list) {
    const auto* marker = item.as_string();
    // One item that is no string, or an empty one, refuses the whole file. The error takes the
    // item's own position, so in a list written over several lines it names the line to mend.
    if (!marker || marker->get().empty()) {
      refuse(path, item.source(), "check.blocked_markers must hold strings that are not empty");
    }
    markers.push_back(marker->get());
  }
  return markers;
}

// These keys become text_encoding values, not strings, so they cannot go through the table of
// string fields. Their checks run for the built-in layout too.
void read_site_section(const toml::table& section, std::string_view path, site_layout& layout) {
  for (const auto& [key, node] : section) {
    if (key == "page_encoding") {
      layout.site_page_encoding = read_encoding(node, path, "site.page_encoding");
    } else if (key == "query_encoding") {
      layout.site_query_encoding = read_encoding(node, path, "site.query_encoding");
    } else {
      refuse(path, key.source(), "unknown key 'site." + shown(key.str()) + "'");
    }
  }
}

void read_check_section(const toml::table& section, std::string_view path, site_layout& layout) {
  for (const auto& [key, node] : section) {
    if (key != "blocked_markers") {
      refuse(path, key.source(), "unknown key 'check." + shown(key.str()) + "'");
    }
    // Reached for blocked_markers alone, as refuse does not return.
    layout.check_blocked_markers = read_markers(node, path);
  }
}

// Whether each expression and template is tried as it is read: a user's file is; the built-in one
// is tried by the tests instead, so no run pays for it at start.
enum class checking { every_value, none };

// Expects a section name that read_into has already found in `sections`. For each key the tests
// run in a fixed order: known key, string value, then the value itself.
void read_expression_section(std::string_view section_name, const toml::table& section,
                             std::string_view path, site_layout& layout, checking check) {
  for (const auto& [key, node] : section) {
    const std::string_view key_name = key.str();  // clang 14 captures no structured binding
    const auto known = std::find_if(layout_keys.begin(), layout_keys.end(), [&](const auto& k) {
      return k.section == section_name && k.name == key_name;
    });
    const std::string name = dotted(section_name, key.str());
    if (known == layout_keys.end()) refuse(path, key.source(), "unknown key '" + shown(name) + "'");
    const auto* value = node.as_string();
    if (!value) refuse(path, node.source(), name + " must be a string");
    // checking::none skips this trial of the value and nothing else: an unknown key or a wrong
    // type is refused in the built-in layout as well.
    if (const auto problem =
            check == checking::none ? std::nullopt : value_problem(value->get(), known->kind)) {
      refuse(path, node.source(), name + ": " + *problem);
    }
    // For section "listing" and key "books" this writes site_layout::listing_books. It comes after
    // all the tests, so a refused value never reaches the layout.
    layout.*(known->field) = value->get();
  }
}

// Puts the keys of `table` over `layout`, each checked.
void read_into(const toml::table& table, std::string_view path, site_layout& layout,
               checking check) {
  for (const auto& [key, node] : table) {
    // The name is tested before the type, so a stray top-level key such as `colour = 1` is
    // reported as an unknown section, while `home = 1` is told that it must be a table.
    const auto known = std::find(sections.begin(), sections.end(), key.str());
    if (known == sections.end()) {
      refuse(path, key.source(), "unknown section '" + shown(key.str()) + "'");
    }
    const auto* section = node.as_table();
    if (!section) refuse(path, node.source(), "[" + std::string(key.str()) + "] must be a table");
    if (key == "site") {
      read_site_section(*section, path, layout);
    } else if (key == "check") {
      read_check_section(*section, path, layout);
    } else {
      read_expression_section(key.str(), *section, path, layout, check);
    }
  }
}

toml::table parse_table(std::string_view text, std::string_view path) {
  // Must come before toml::parse: a stack that overflows in the parser ends the process and cannot
  // be caught as an exception.
  if (const auto line = line_of_overdotted_key(text)) refuse(path, *line, overdotted_key_problem);
  try {
    return toml::parse(text, path);
  } catch (const toml::parse_error& error) {
    // Syntax errors leave as layout_error too, so a caller has one type to catch for a bad file.
    refuse(path, error.source(), shown(error.description()));
  }
}

}  // namespace

std::string_view built_in_layout_text() {
  return build::built_in_layout;
}

// Parsed at the first call and kept until the program ends, so the reference stays valid. Should
// the reading throw, the static stays unset and the next call tries again.
const site_layout& built_in_layout() {
  static const site_layout layout = [] {
    site_layout read;
    read_into(parse_table(built_in_layout_text(), "built-in layout"), "built-in layout", read,
              checking::none);
    return read;
  }();
  return layout;
}

site_layout read_layout(std::string_view text, std::string_view path) {
  // A copy, so the shared built-in layout is never changed; if a later key is refused, the
  // half-filled copy is dropped with the exception.
  site_layout layout = built_in_layout();
  read_into(parse_table(text, path), path, layout, checking::every_value);
  return layout;
}

}  // namespace folvanta
