/*
 * Builds the console text a test expects and records the text a screen really writes, so the two
 * can be compared as strings. The expected side composes small pieces: cleared feed, body lines,
 * prompt. The recorded side runs a screen with string streams as its console and a real client
 * pointed at the test server.
 */
#include "support/transcript.h"

#include <sstream>

#include "model/live_site.h"
#include "settings/layout_file.h"

namespace folvanta::testing {

std::string clear_feed() {
  return std::string(42, '\n');
}

std::string lines(std::initializer_list<std::string_view> texts) {
  std::string out;
  for (std::string_view text : texts) out.append(text).push_back('\n');
  return out;
}

std::string lines(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out.append(text).push_back('\n');
  return out;
}

// The prompt has no line feed after it, as input would follow on the same line.
std::string screen(const std::vector<std::string>& body) {
  return clear_feed() + lines(body) + prompt;
}

std::string pause_after_clear(std::string_view message) {
  return clear_feed() + std::string(message);
}

std::vector<std::string> start_menu_body() {
  return {"####################", "## Folvanta  v1.0 ##", "####################", frame,
          "[ q ] 退出",           "[ s ] 搜索",           "[ 0 ] 获取线上页面",   frame};
}

// The objects are built in order of need: settings for the client, the client for the site, and
// all of them for the session.
std::string talk(const https_fixture& server, std::string_view typed,
                 const screen_under_test& screen, std::string_view home_page) {
  std::istringstream in{std::string(typed)};
  std::ostringstream out;
  console io(in, out, false);
  site_settings settings;
  settings.origin = server.origin();
  settings.ca_certificates = server.ca_certificates();
  site_client client(settings);
  live_site site(client, built_in_layout());
  session s{io, site, client.settings()};
  s.categories = read_home_page(built_in_layout(), home_page);
  // Running out of typed text is a normal way to end, so end_of_input is swallowed and the output
  // so far is returned. Other exceptions reach the test.
  try {
    screen(s);
  } catch (const end_of_input&) {
  }
  return out.str();
}

}  // namespace folvanta::testing
