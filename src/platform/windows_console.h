#pragma once
// The Windows console speaks UTF-16; the rest of the program speaks UTF-8. These pieces convert at
// the edge. Windows only.
#include <windows.h>

#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

namespace folvanta::platform {

struct handle_closer {
  void operator()(HANDLE handle) const {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
// Owns a kernel handle and closes it when it goes out of scope.
using unique_handle = std::unique_ptr<void, handle_closer>;

std::wstring utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::wstring_view text);

bool is_console(HANDLE handle);

// Runs the command processor's "cls" and waits for it; its outcome is not looked at.
void run_cls();

// Writes UTF-8 to a console with WriteConsoleW, keeping a sequence cut between two writes until it
// is whole.
class console_output_buffer : public std::streambuf {
 public:
  explicit console_output_buffer(HANDLE console) : console_(console) {}
  ~console_output_buffer() override { sync(); }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int sync() override;

 private:
  HANDLE console_;
  std::string pending_;
};

// Reads lines typed at a console with ReadConsoleW, as UTF-8 ending in "\n". A line that begins
// with Ctrl+Z ends the input, as end of file does elsewhere.
class console_input_buffer : public std::streambuf {
 public:
  explicit console_input_buffer(HANDLE console) : console_(console) {}

 protected:
  int_type underflow() override;

 private:
  HANDLE console_;
  std::string line_;
  bool ended_ = false;
};

}  // namespace folvanta::platform
