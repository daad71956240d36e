#pragma once

#include <string>
#include <string_view>

namespace folvanta {

enum class hand_off {
  started,      // the desktop's handler was asked to open the link
  unavailable,  // no handler could be started
  refused       // not an http or https address: a handler would run it or launch a program
};

// Whether `address` is an absolute http or https address (scheme in any case).
bool is_web_address(std::string_view address);

// Hands a web address to the desktop's default handler for links (xdg-open, open or the shell's
// association) as one argument, never through a command line, and does not wait for it.
hand_off open_link(const std::string& address);

}  // namespace folvanta
