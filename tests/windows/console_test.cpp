/*
 * Runs the console stream buffers against real console objects. Text written through
 * console_output_buffer lands in a screen buffer and is read back from its cells by first_row(),
 * while key events queued by type() come back as lines through console_input_buffer. The tests of
 * standard_console and run_cls first swap the process's standard handles, which are put back on
 * leaving the test. Tests on the Console fixture share the one console input, so those that read
 * it empty and refill it first, and they are skipped where there is no console.
 */
#include <windows.h>

#include <iostream>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/terminal.h"
#include "platform/windows_console.h"

namespace folvanta::platform {
namespace {

// Takes CONIN$ or CONOUT$. Both access rights are needed: reading cells back needs read access,
// queueing keys needs write access. A failed open isn't reported here; the fixture's SetUp finds
// it for the input.
unique_handle open_console(const wchar_t* name) {
  return unique_handle(CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
}

// A screen buffer of its own, never shown, so each test starts blank.
unique_handle new_screen() {
  return unique_handle(CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 CONSOLE_TEXTMODE_BUFFER, nullptr));
}

// The first row of `screen` as UTF-8, without the blank cells after the text.
std::string first_row(HANDLE screen) {
  std::wstring cells(60, L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()), {0, 0},
                              &read);
  // Keeps just the characters the call reports, so a failed read, which leaves the count at 0,
  // gives an empty row.
  cells.resize(read);
  // In a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string goes.
  // For "ab" and blanks it gives 1, and erasing starts at 2.
  cells.erase(cells.find_last_not_of(L' ') + 1);
  return utf16_to_utf8(cells);
}

// Empties the console's input, then queues key presses that type `text` as a person would.
void type(HANDLE input, std::wstring_view text) {
  FlushConsoleInputBuffer(input);
  std::vector<INPUT_RECORD> keys;
  // Goes by UTF-16 unit, so a character outside the BMP is typed as two keys, four records in all
  // with their releases.
  for (const wchar_t ch : text) {
    for (const BOOL down : {TRUE, FALSE}) {
      INPUT_RECORD key{};
      key.EventType = KEY_EVENT;
      key.Event.KeyEvent.bKeyDown = down;
      key.Event.KeyEvent.wRepeatCount = 1;
      // Enter and Ctrl+Z carry the key code, and Ctrl+Z the control state, that a keyboard would
      // send. Other characters have key code 0 and are known by their character alone.
      key.Event.KeyEvent.wVirtualKeyCode = ch == L'\r' ? VK_RETURN : ch == L'\x1A' ? 'Z' : 0;
      key.Event.KeyEvent.dwControlKeyState = ch == L'\x1A' ? LEFT_CTRL_PRESSED : 0;
      key.Event.KeyEvent.uChar.UnicodeChar = ch;
      keys.push_back(key);
    }
  }
  DWORD written = 0;
  // A fatal assertion needs a function that returns void, and it ends type() alone, not the test
  // that called it.
  ASSERT_TRUE(WriteConsoleInputW(input, keys.data(), static_cast<DWORD>(keys.size()), &written));
  ASSERT_EQ(written, keys.size());
}

// Points a standard handle elsewhere for the lifetime of this object.
class standard_handle_swap {
 public:
  // The old handle is read in the initialiser list, before the body replaces it. Neither handle is
  // owned, so the new one's owner must be declared before this object: it is then closed after the
  // old handle is back in place.
  standard_handle_swap(DWORD which, HANDLE handle) : which_(which), saved_(GetStdHandle(which)) {
    SetStdHandle(which, handle);
  }
  ~standard_handle_swap() { SetStdHandle(which_, saved_); }
  standard_handle_swap(const standard_handle_swap&) = delete;
  standard_handle_swap& operator=(const standard_handle_swap&) = delete;

 private:
  DWORD which_;
  HANDLE saved_;
};

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test's body from running.
    if (!is_console(input_.get())) GTEST_SKIP() << "no console to test against";
  }

  unique_handle input_ = open_console(L"CONIN$");
};

// A flush may fall inside a character, so the buffer has to hold back the unfinished bytes until
// the rest arrive. With 一 (E4 B8 80) cut after E4, the first flush may show 第 but no replacement
// character.
TEST_F(Console, OutputShowsUtf8CutAnywhereBetweenFlushes) {
  const struct {
    const char* name;
    std::vector<std::string> pieces;
  } writes[] = {
      {"whole", {"第一章 天下"}},
      {"cut after a lead byte", {"第\xE4", "\xB8\x80章"}},
      {"cut before the last byte", {"第\xE4\xB8", "\x80章"}},
      {"one byte at a time", {"\xE7", "\xAC", "\xAC", "\xE4", "\xB8", "\x80"}},
      {"a 4-byte character cut in three", {"书\xF0", "\xA0\x80", "\x80书"}},
  };
  for (const auto& write : writes) {
    const unique_handle screen = new_screen();
    console_output_buffer buffer(screen.get());
    std::ostream out(&buffer);
    std::string sent;
    for (const std::string& piece : write.pieces) {
      out << piece << std::flush;
      sent += piece;
      EXPECT_EQ(first_row(screen.get()).find("\uFFFD"), std::string::npos) << write.name;
    }
    EXPECT_EQ(first_row(screen.get()), sent) << write.name;
  }
}

// Reads exactly as many lines as expected, then once more each time, so that a buffer that misses
// the end fails here instead of waiting for keys that never come.
TEST_F(Console, InputGivesTypedLinesAsUtf8UntilCtrlZ) {
  const struct {
    const char* name;
    std::wstring typed;
    std::vector<std::string> lines;
  } sessions[] = {
      {"Chinese, a number, then Ctrl+Z", L"第一章\r12\r\x1A\r", {"第一章", "12"}},
      {"a surrogate pair and an empty line", L"\xD840\xDC00书\r\r\x1A\r", {"𠀀书", ""}},
      {"Ctrl+Z at once", L"\x1A\r", {}},
  };
  for (const auto& session : sessions) {
    type(input_.get(), session.typed);
    console_input_buffer buffer(input_.get());
    std::istream in(&buffer);
    // Sized to the expected count, so the loop below asks for no line beyond it; for Ctrl+Z at
    // once it asks for none.
    std::vector<std::string> lines(session.lines.size());
    for (std::string& line : lines) std::getline(in, line);
    EXPECT_EQ(lines, session.lines) << session.name;
    std::string more;
    EXPECT_FALSE(std::getline(in, more)) << session.name << ": " << more;
    // Clears the end-of-file state, since otherwise the next getline would fail without asking the
    // buffer and prove nothing.
    in.clear();
    // Keys are waiting this time, so a buffer that forgot its end would return this line.
    type(input_.get(), L"typed after the end\r");
    EXPECT_FALSE(std::getline(in, more)) << session.name << ", read again: " << more;
  }
}

TEST_F(Console, StandardConsoleSpeaksUtf8ToTheConsoleHandles) {
  const unique_handle screen = new_screen();
  const standard_handle_swap output(STD_OUTPUT_HANDLE, screen.get());
  const standard_handle_swap input(STD_INPUT_HANDLE, input_.get());
  // Queued before the console is asked for a line, so getline has a full line and doesn't wait.
  type(input_.get(), L"天下\r");
  {
    standard_console console;
    EXPECT_TRUE(console.is_terminal());
    std::string line;
    EXPECT_TRUE(std::getline(console.in(), line));
    console.out() << line << "第一章";
  }  // closing flushes
  EXPECT_EQ(first_row(screen.get()), "天下第一章");
}

TEST_F(Console, ClearRunsClsAndWaitsForIt) {
  const unique_handle screen = open_console(L"CONOUT$");  // the buffer on show, which cls clears
  const standard_handle_swap output(STD_OUTPUT_HANDLE, screen.get());
  const std::wstring marker = L"第一章 marker";
  DWORD written = 0;
  WriteConsoleOutputCharacterW(screen.get(), marker.data(), static_cast<DWORD>(marker.size()),
                               {0, 0}, &written);
  // Shows that the marker is really there, as the blank row expected after cls would otherwise
  // prove nothing.
  ASSERT_EQ(first_row(screen.get()), "第一章 marker");
  run_cls();
  EXPECT_EQ(first_row(screen.get()), "");
}

// Needs no console, so it stays off the fixture. Pipes stand in for redirected streams, and
// comparing addresses shows that the runtime's own stream objects are handed out, not wrappers
// around them.
TEST(StandardConsole, LeavesRedirectedStreamsToTheRuntime) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  const unique_handle reading(read_end);
  const unique_handle writing(write_end);
  const standard_handle_swap input(STD_INPUT_HANDLE, reading.get());
  const standard_handle_swap output(STD_OUTPUT_HANDLE, writing.get());
  standard_console console;
  EXPECT_FALSE(console.is_terminal());
  EXPECT_EQ(&console.in(), &std::cin);
  EXPECT_EQ(&console.out(), &std::cout);
}

}  // namespace
}  // namespace folvanta::platform
