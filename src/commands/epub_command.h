#pragma once

#include <ostream>
#include <span>
#include <string>

namespace folvanta {

// `folvanta epub FILE [--title T] [--author A] [--description D] [-o OUT]`: a TXT book as an
// EPUB. `arguments` are the words after "epub". Gives the exit status: 0 when the book was
// written, 1 when it could not be, 2 for a command line that cannot be used.
int run_epub_command(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

}  // namespace folvanta
