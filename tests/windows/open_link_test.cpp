/*
 * Tests open_link without opening anything. The pointer through which ShellExecuteW is called is
 * defined here and leads to a recorder, which adds the call to `calls` and answers with
 * `shell_result`. A test sets that answer if it needs a failure, then checks both what open_link
 * returned and what reached the shell. The two variables are shared by the tests, so the fixture
 * resets them before each one.
 */
#include "platform/open_link.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows_console.h"

namespace folvanta {
namespace {

struct shell_call {
  std::wstring verb;
  std::wstring file;
  bool has_parameters;
  bool has_directory;
  INT show;
};

std::vector<shell_call> calls;
INT_PTR shell_result = 42;  // above 32: success

HINSTANCE WINAPI record_shell_execute(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                      LPCWSTR directory, INT show) {
  // A null string is stored as empty, since a std::wstring can't be built from null. For
  // parameters and directory it is enough to know whether they were given.
  calls.push_back(
      {verb ? verb : L"", file ? file : L"", parameters != nullptr, directory != nullptr, show});
  return reinterpret_cast<HINSTANCE>(shell_result);
}

}  // namespace
}  // namespace folvanta

// shellapi.h declares ShellExecuteW dllimport, so open_link.cpp calls it through the import
// pointer __imp_ShellExecuteW. Defining that pointer here keeps shell32's import library out of
// this link, and every call lands in the recorder instead of starting a browser.
extern "C" {
// C linkage keeps the name unmangled, so that the linker matches it to the import pointer.
decltype(&ShellExecuteW) __imp_ShellExecuteW = &folvanta::record_shell_execute;
}

namespace folvanta {
namespace {

class OpenLink : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    shell_result = 42;
  }
};

TEST_F(OpenLink, HandsAWebAddressToTheShellOnceAndUnchanged) {
  // Spaces, quotes, & and | would matter to a command line and must arrive untouched; the scheme
  // counts in capitals too.
  for (const std::string address : {"https://example.test/files/a b.txt?x=1&y=\"2\"%20|&calc",
                                    "https://example.test/书/第一章.txt", "HTTP://EXAMPLE.TEST/"}) {
    calls.clear();
    EXPECT_EQ(open_link(address), hand_off::started) << address;
    ASSERT_EQ(calls.size(), 1u) << address;
    EXPECT_EQ(calls[0].verb, L"open");
    EXPECT_EQ(calls[0].file, platform::utf8_to_utf16(address)) << address;
    EXPECT_FALSE(calls[0].has_parameters);
    EXPECT_FALSE(calls[0].has_directory);
    EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);
  }
}

TEST_F(OpenLink, SaysWhenTheShellCannotOpenIt) {
  // SE_ERR_NOASSOC is 31, within the range up to 32 that means failure.
  shell_result = SE_ERR_NOASSOC;
  EXPECT_EQ(open_link("https://example.test/"), hand_off::unavailable);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(OpenLink, NeverHandsOverAnythingButAWebAddress) {
  for (const char* address :
       {"file:///C:/Windows/notepad.exe", "javascript:alert(1)", "/files/a.txt", "a.txt",
        "C:\\Windows\\notepad.exe", "\\\\server\\share\\run.exe", "custom://x", "shell:startup",
        "ms-settings:", "https:", " https://example.test/", ""}) {
    EXPECT_EQ(open_link(address), hand_off::refused) << address;
  }
  // Checked once after the loop: a single address that reached the shell would leave a call
  // behind.
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace folvanta
