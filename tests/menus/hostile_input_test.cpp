// Texts from a site we do not control and lines typed by people who mistype: nothing may crash,
// hang or drive the terminal, and every prompt survives the end of the input.
#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/memory_site.h"

namespace folvanta::testing {
namespace {

// The small site with `text` put at the end of every title, size, description and label the
// screens show.
memory_site site_showing(const std::string& text) {
  memory_site site = small_site();
  for (category& shown : *site.home) {
    shown.title += text;
    for (listed_book& book : shown.books) book.title += text;
  }
  for (auto& [key, page] : site.listings) {
    if (page) {
      for (listed_book& book : page->books) book.title += text;
    }
  }
  for (auto& [key, page] : site.searches) {
    for (listed_book& book : page->books) book.title += text;
  }
  for (listed_book& book : *site.latest_books) book.title += text;
  for (auto& [link, book] : site.books) {
    book->title += text;
    book->size += text;
    for (std::string& paragraph : book->description) paragraph += text;
  }
  for (auto& [link, page] : site.download_pages) {
    for (download_entry& entry : page->entries) {
      for (std::string& piece : entry.label) piece += text;
    }
  }
  return site;
}

// The road through every screen of the small site, as its golden file types it.
std::string road() {
  return read_golden("hostile/road_through_every_screen").typed;
}

TEST(HostileInput, TheRoadThroughEveryScreen) {
  memory_site site = small_site();
  expect_golden("hostile/road_through_every_screen", site, run_program);
}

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

TEST(HostileInput, EscapeSequencesInEveryShownTextAreNeutralised) {
  const std::string hostile_texts[] = {
      "\u009B2J\u009B31m",          // one-character CSI
      "\u009D52;c;b3duZWQ=\u009C",  // OSC clipboard write, C1 form
      "\x1b]0;title\x07\x1b[2J",    // title and erase, 7-bit form
      "a\rb\bc\x7f"
      "d\u0085e",                           // carriage return, backspace, DEL, NEL
      "\x1b]52;c;b3duZWQ=\x07\x1b[1A\r\b",  // clipboard write, cursor up
  };
  for (const std::string& text : hostile_texts) {
    memory_site site = site_showing(text);
    const std::string output = run_with_input(road(), site, run_program);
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

TEST(HostileInput, BidiControlsInEveryShownTextAreReplaced) {
  const std::string hostile_texts[] = {
      "\u202Etxt.exe\u202C",                   // right-to-left override, popped
      "a\u2066b\u2067c\u2068d\u2069e",         // isolates
      "\u202A\u202B\u202D\u200E\u200F\u061C",  // embeddings and marks
  };
  for (const std::string& text : hostile_texts) {
    memory_site site = site_showing(text);
    const std::string output = run_with_input(road(), site, run_program);
    EXPECT_FALSE(reorders_what_is_shown(output)) << text;
    EXPECT_NE(output.find("\uFFFD"), std::string::npos) << text;
    EXPECT_TRUE(output.ends_with("再见~\n")) << text;
  }
}

TEST(HostileInput, StrangeLinesPause) {
  memory_site site = small_site();
  expect_golden("hostile/strange_line", site, run_program);
  expect_same_as_golden("hostile/strange_line", "x",
                        {"\xFF\xFE", "\x1b[2J", std::string("\0", 1), std::string(1024 * 1024, '9'),
                         std::string(1000, '1')},
                        site, run_program);
  EXPECT_TRUE(site.calls.empty());
}

TEST(HostileInput, ATitleThatIsNoUtf8IsSearchedRepaired) {
  memory_site site = small_site();
  run_with_input("s\n\xFF书\nb\nb\nq\n", site, run_program);
  EXPECT_EQ(site.calls, std::vector<std::string>{"search \uFFFD书 1"});
}

TEST(HostileInput, EndOfInputAtEveryPromptEndsTheRunQuietly) {
  const std::string typed = road();
  memory_site site = small_site();
  const std::string full = run_with_input(typed, site, run_program);
  for (std::size_t end = typed.find('\n'); end != std::string::npos;
       end = typed.find('\n', end + 1)) {
    const std::string output = run_with_input(typed.substr(0, end + 1), site, run_program);
    // The run stops at the next prompt, having written exactly what the full run wrote by then.
    EXPECT_TRUE(full.starts_with(output)) << end;
    EXPECT_TRUE(output.ends_with(": ") || output.ends_with("请输入正确的指令") ||
                output.ends_with("再见~\n"))
        << end;
  }
}

}  // namespace
}  // namespace folvanta::testing
