// Pages from a site we do not control and lines typed by people who mistype: nothing may crash,
// hang, drive the terminal or launch anything but a web address.
#include <gtest/gtest.h>

#include "support/fake_link_handler.h"
#include "support/fixture_site.h"
#include "support/transcript.h"

namespace folvanta::testing {
namespace {

// Whether `text` holds anything a terminal would act on: C0 controls but tab and line feed, DEL,
// or C1 controls (encoded in UTF-8 as C2 80 to C2 9F).
bool drives_the_terminal(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

TEST(HostilePage, EscapeSequencesInEveryShownTextAreNeutralised) {
  const std::string hostile_texts[] = {
      "\u009B2J\u009B31m",                  // one-character CSI
      "\u009D52;c;b3duZWQ=\u009C",          // OSC clipboard write, C1 form
      "&#x1b;]0;title&#x07;&#27;[2J",       // escapes as character references
      "a&#13;b&#8;c&#x7f;d&#x85;e",         // carriage return, backspace, DEL, NEL
      "\x1b]52;c;b3duZWQ=\x07\x1b[1A\r\b",  // raw bytes
  };
  for (const std::string& text : hostile_texts) {
    https_fixture server;
    serve_fixture_site(server, text);
    fake_link_handler handler;
    const std::string output = talk(server, road_through_every_screen());
    EXPECT_FALSE(drives_the_terminal(output)) << text;
    EXPECT_TRUE(output.ends_with("再见~\n")) << text;
  }
}

// Whether `text` holds a bidirectional control, which would reorder what the terminal shows.
bool reorders_what_is_shown(const std::string& text) {
  for (const char* control : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066", "\u2067",
                              "\u2068", "\u2069", "\u061C", "\u200E", "\u200F"}) {
    if (text.find(control) != std::string::npos) return true;
  }
  return false;
}

TEST(HostilePage, BidiControlsInEveryShownTextAreReplaced) {
  const std::string hostile_texts[] = {
      "\u202Etxt.exe\u202C",                   // right-to-left override, popped
      "a\u2066b\u2067c\u2068d\u2069e",         // isolates
      "\u202A\u202B\u202D\u200E\u200F\u061C",  // embeddings and marks
      "&#x202E;&#8294;&#x200F;",               // as character references
  };
  for (const std::string& text : hostile_texts) {
    https_fixture server;
    serve_fixture_site(server, text);
    fake_link_handler handler;
    const std::string output = talk(server, road_through_every_screen());
    EXPECT_FALSE(reorders_what_is_shown(output)) << text;
    EXPECT_NE(output.find("\uFFFD"), std::string::npos) << text;
    EXPECT_TRUE(output.ends_with("再见~\n")) << text;
  }
}

TEST(HostilePage, HugeDeepAndBrokenPagesAreReadWhole) {
  https_fixture server;
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  const std::string entry = R"(<dl id="plist"><dt><a href="/post/1.html">书</a></dt></dl>)";
  std::string many;
  for (int i = 0; i < 10000; ++i) many += entry;
  const std::pair<std::string, std::string> cases[] = {
      {"100,000 nested elements", deep + entry},
      {"30 MB", std::string(30 * 1024 * 1024 - 1000, ' ') + entry},
      {"NUL bytes", std::string("<p>\0\0</p>", 9) + entry},
      {"ill-formed UTF-8", "<p>\xFF\xFE</p>" + entry},
  };
  for (const auto& [name, page] : cases) {
    server.serve_page("/sort/a/page/1", page);
    const std::string output =
        talk(server, "b\n", [&](session& s) { more_menu(s, server.origin() + "/sort/a"); });
    EXPECT_NE(output.find("[ 0 ] 书\n"), std::string::npos) << name;
  }
  server.serve_page("/sort/a/page/1", many);
  const std::string output =
      talk(server, "9999\n", [&](session& s) { more_menu(s, server.origin() + "/sort/a"); });
  EXPECT_NE(output.find("[ 9999 ] 书\n"), std::string::npos);
  EXPECT_EQ(server.targets().back(), "/post/1.html");
}

TEST(HostilePage, OnlyWebAddressesReachTheBrowser) {
  https_fixture server;
  const std::string links[] = {"file:///etc/passwd",
                               "javascript:alert(document.cookie)",
                               "C:\\Windows\\System32\\calc.exe",
                               "ms-settings:privacy",
                               "custom-app://launch?x=1",
                               "data:text/html,<script>alert(1)</script>",
                               "https://example.test/" + std::string(20000, 'a')};
  for (const std::string& link : links) {
    server.serve_page("/download/1.html",
                      R"(<div class="panel"><div class="panel-body"><span class="downfile">)"
                      R"(<a href=")" +
                          link + R"(">下载</a></span></div></div>)");
    fake_link_handler handler;
    const std::string output =
        talk(server, "0\n\n", [](session& s) { download_menu(s, "/download/1.html"); });
    EXPECT_TRUE(output.find("已拒绝打开") != std::string::npos) << link;
    EXPECT_FALSE(handler.started()) << link;
  }
}

TEST(HostileTyping, StrangeLinesPauseOrSearchAsTyped) {
  https_fixture server;
  serve_fixture_site(server);
  const std::string long_line(1024 * 1024, '9');
  for (const std::string& typed : {std::string("\xFF\xFE"), std::string("\x1b[2J"),
                                   std::string("\0", 1), long_line, std::string(1000, '1')}) {
    const std::string output = talk(server, typed + "\n\nq\n");
    EXPECT_EQ(output, screen(start_menu_body()) + clear_feed() + no_such_command +
                          screen(start_menu_body()) + clear_feed() + "退出\n");
  }
  talk(server, "s\n\xFF书\nb\nb\nq\n");
  EXPECT_EQ(server.targets().back(), "/index.php?keyword=%ef%bf%bd%e4%b9%a6&page=1");
}

TEST(HostileTyping, ATypedControlCharacterIsNotEchoedToTheTerminal) {
  https_fixture server;
  serve_fixture_site(server);
  // NEL is white space around a number, so this turns to page 2 and echoes what was typed.
  const std::string output =
      talk(server, "p\u00852\nb\n", [&](session& s) { more_menu(s, server.origin() + "/sort/a"); });
  EXPECT_NE(output.find("正在加载第 \uFFFD2 页...\n"), std::string::npos) << output;
  EXPECT_FALSE(drives_the_terminal(output));
}

TEST(HostileTyping, EndOfInputAtEveryPromptEndsTheRunQuietly) {
  https_fixture server;
  serve_fixture_site(server);
  fake_link_handler handler;
  const std::string road = road_through_every_screen();
  const std::string full = talk(server, road);
  for (std::size_t end = road.find('\n'); end != std::string::npos;
       end = road.find('\n', end + 1)) {
    const std::string output = talk(server, road.substr(0, end + 1));
    // The run stops at the next prompt, having written exactly what the full run wrote by then.
    EXPECT_TRUE(full.starts_with(output)) << end;
    EXPECT_TRUE(output.ends_with(": ") || output.ends_with(no_such_command) ||
                output.ends_with("再见~\n"))
        << end;
  }
}

}  // namespace
}  // namespace folvanta::testing
