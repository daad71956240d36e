#pragma once

#include <string>
#include <variant>

#include "text/outcome.h"

namespace folvanta {

// Why the library could not do what was asked, in one line for the reader: the database is
// damaged, read-only, locked for longer than the busy timeout…
struct library_error {
  std::string message;
};

// A value from the library, or why there is none. The library never throws for its file's faults:
// a caller prints one line and goes on.
template <class T>
using library_result = outcome<T, library_error>;

// A step that gives nothing but whether it was done.
using library_done = library_result<std::monostate>;
inline library_done library_ok() {
  return std::monostate{};
}

}  // namespace folvanta
