/*
 * Turns the command line into a filled options value, or throws usage_error with a message for the
 * user. parse_options walks the arguments through one argument_reader: it asks for a name, picks
 * the branch for it, and only a branch that needs a value asks the reader for one. The small
 * parsers check the text of a value before it is stored. Rules that depend on several options, and
 * the default origin, wait until the loop has seen all arguments.
 */
#include "options.h"

#include <charconv>

namespace folvanta::sample {
namespace {

int parse_port(std::string_view text) {
  int port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // from_chars stops at the first character that does not fit and still reports success, so "80x"
  // gives 80 with end at the x; the comparison with the end of the text is what refuses it. Empty
  // text and numbers too large for int set error instead.
  if (error != std::errc{} || end != text.data() + text.size() || port < 1 || port > 65535) {
    throw usage_error("--port takes a number from 1 to 65535, not \"" + std::string(text) + "\"");
  }
  return port;
}

skin parse_skin(std::string_view text) {
  if (text == "1") return skin::first;
  if (text == "2") return skin::second;
  throw usage_error("--skin takes 1 or 2, not \"" + std::string(text) + "\"");
}

int parse_day(std::string_view text) {
  int day = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), day);
  // A minus sign is accepted by from_chars, so "-1" arrives here as a number and is refused by the
  // range check. Zero is allowed, unlike for a port.
  if (error != std::errc{} || end != text.data() + text.size() || day < 0 || day > 3650) {
    throw usage_error("--day takes a number from 0 to 3650, not \"" + std::string(text) + "\"");
  }
  return day;
}

std::string checked_origin(std::string_view text) {
  const bool has_scheme = text.starts_with("https://") || text.starts_with("http://");
  if (!has_scheme || text.ends_with("/") || text.find("://") + 3 == text.size()) {
    throw usage_error("--origin takes scheme and host, without a trailing slash, such as " +
                      std::string("https://localhost:8443; not \"") + std::string(text) + "\"");
  }
  return std::string(text);
}

// Splits "--name=value" and takes "--name value" from the next argument.
class argument_reader {
 public:
  // Only views are kept, so the arguments and their text must outlive the reader.
  explicit argument_reader(std::span<const std::string_view> arguments) : arguments_(arguments) {}

  bool done() const { return next_ >= arguments_.size(); }

  // Call only while done() is false; the index is not checked here.
  std::string_view next_name() {
    current_ = arguments_[next_++];
    // Without this reset, "--port=80 --host h" would hand the old "80" to --host.
    has_inline_value_ = false;
    // The first equals sign splits, so "--log=a=b" gives the name "--log" and the value "a=b".
    // Arguments that do not start with two dashes stay whole.
    if (const auto equals = current_.find('=');
        current_.starts_with("--") && equals != current_.npos) {
      has_inline_value_ = true;
      inline_value_ = current_.substr(equals + 1);
      current_ = current_.substr(0, equals);
    }
    return current_;
  }

  // Call at most once for a name: a value given as a separate argument is consumed, and a second
  // call would take the one after it. "--port=" counts as having a value, the empty one, so the
  // next argument is left alone and parse_port refuses the empty text.
  std::string_view value() {
    if (has_inline_value_) return inline_value_;
    if (done()) throw usage_error(std::string(current_) + " needs a value");
    return arguments_[next_++];
  }

 private:
  std::span<const std::string_view> arguments_;
  std::size_t next_ = 0;
  std::string_view current_;
  bool has_inline_value_ = false;
  std::string_view inline_value_;
};

}  // namespace

options parse_options(std::span<const std::string_view> arguments,
                      const std::filesystem::path& default_catalogue) {
  options chosen;
  chosen.catalogue = default_catalogue;
  argument_reader reader(arguments);
  while (!reader.done()) {
    const auto name = reader.next_name();
    if (name == "--help" || name == "-h") {
      chosen.help = true;
    } else if (name == "--state-dir") {
      chosen.state_dir = std::string(reader.value());
    } else if (name == "--port") {
      chosen.port = parse_port(reader.value());
    } else if (name == "--host") {
      chosen.host = std::string(reader.value());
    } else if (name == "--origin") {
      chosen.origin = checked_origin(reader.value());
    } else if (name == "--catalogue") {
      chosen.catalogue = std::string(reader.value());
    } else if (name == "--log") {
      chosen.log_file = std::string(reader.value());
    } else if (name == "--skin") {
      chosen.look = parse_skin(reader.value());
    } else if (name == "--day") {
      chosen.day = parse_day(reader.value());
    } else {
      throw usage_error("unknown option \"" + std::string(name) + "\"");
    }
  }
  // Returns before the required options are checked, so "--help" works alone. A bad option on the
  // same line still throws, since the loop runs to its end first.
  if (chosen.help) return chosen;
  if (chosen.state_dir.empty()) throw usage_error("--state-dir is required");
  if (chosen.host.empty()) throw usage_error("--host needs a value");
  if (chosen.origin.empty()) chosen.origin = "https://localhost:" + std::to_string(chosen.port);
  return chosen;
}

// The defaults and ranges named in this text are typed by hand; change them together with the
// initialisers of options and the parsers above.
std::string_view usage_text() {
  return "usage: folvanta-sample-site --state-dir DIR [options]\n"
         "\n"
         "Serves the offline sample site over HTTPS.\n"
         "\n"
         "  --state-dir DIR   where ca.pem, server.pem and server-key.pem are kept; made on the\n"
         "                    first start, reused later (required)\n"
         "  --port N          port to listen on (default 8443)\n"
         "  --host H          address to listen on (default 127.0.0.1, loopback only)\n"
         "  --origin URL      public origin written into absolute links\n"
         "                    (default https://localhost:PORT)\n"
         "  --catalogue FILE  the site's books (default: catalogue.txt of the source tree)\n"
         "  --log FILE        append the request log to FILE (default: standard error)\n"
         "  --skin N          1: the markup folvanta's built-in layout reads (default); 2: the\n"
         "                    same pages with other class names and other nesting, read with\n"
         "                    layout/second-skin.toml\n"
         "  --day N           serve the site N days later (default 0): each serial has its\n"
         "                    next chapters, a new date and tops the latest list\n"
         "  --help            show this text\n"
         "\n"
         "Trust DIR/ca.pem in the client, for instance: curl --cacert DIR/ca.pem "
         "https://localhost:8443/\n";
}

}  // namespace folvanta::sample
