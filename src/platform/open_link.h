#pragma once

#include <chrono>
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
// association) as one argument, never through a command line. A handler that ends with a failure
// within `failure_window` (xdg-open that finds no browser exits non-zero at once) counts as not
// started, and the next one is tried; one that succeeds or is still running by then counts as
// started, and is not waited for any longer. (On Windows the shell says at once whether it could
// open the link.)
hand_off open_link(const std::string& address,
                   std::chrono::milliseconds failure_window = std::chrono::seconds(1));

}  // namespace folvanta
