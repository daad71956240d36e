#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "model/site_layout.h"

namespace folvanta {

// A layout file that cannot be used; what() is "FILE:LINE: problem".
class layout_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The layout compiled into the program, as its file reads, comments and all.
std::string_view built_in_layout_text();
// That layout, read.
const site_layout& built_in_layout();

// The built-in layout with the keys of `text`, a layout file read from `path`, put over it one by
// one; a list replaces the built-in list. Throws layout_error for an unknown section or key, a
// value of the wrong type, an expression that libxml2 cannot evaluate or that gives the wrong kind
// of result, a template with an unknown placeholder, or an encoding that is not listed.
site_layout read_layout(std::string_view text, std::string_view path);

}  // namespace folvanta
