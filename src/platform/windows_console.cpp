/*
 * Carries text between the program's UTF-8 and the console's UTF-16, and clears the screen through
 * the command processor. Output collects in a byte buffer and reaches the console only on sync,
 * which holds back a character whose last bytes have not arrived. Input is read a whole line at a
 * time, converted, and served from a member string until it is used up.
 */
#include "platform/windows_console.h"

#include <algorithm>

namespace folvanta::platform {
namespace {

// How many bytes at the end of `text` begin a UTF-8 sequence that is not yet complete.
std::size_t incomplete_tail(const std::string& text) {
  // An unfinished sequence has at most three bytes, so its lead byte lies within the last three.
  // For a text ending in E4 BD, BD is passed over, E4 is found at back = 2 and needs 3 bytes, so 2
  // are held back.
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needed > back ? back : 0;
  }
  // Reached for an empty text or when only continuation bytes were seen, as after a complete
  // four-byte sequence: nothing is held back.
  return 0;
}

// The command processor named by ComSpec, else the system folder's cmd.exe (never one looked up
// in the current folder, as a bare "cmd.exe" would be).
std::wstring command_processor() {
  wchar_t path[MAX_PATH];
  const DWORD found = GetEnvironmentVariableW(L"ComSpec", path, MAX_PATH);
  // The call returns 0 when it fails and the size it needs when the buffer is too small, so only a
  // count between the two means that path was filled.
  if (found > 0 && found < MAX_PATH) return path;
  const UINT folder = GetSystemDirectoryW(path, MAX_PATH);
  if (folder == 0 || folder >= MAX_PATH) return L"C:\\Windows\\System32\\cmd.exe";
  return std::wstring(path, folder) + L"\\cmd.exe";
}

}  // namespace

std::wstring utf8_to_utf16(std::string_view text) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The first call only measures; the second fills a string of exactly that length. With flags 0,
  // malformed bytes become U+FFFD instead of failing the call.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string utf16_to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  // GetConsoleMode fails for a file or a pipe, so redirected input or output gives false.
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

void run_cls() {
  const std::wstring program = command_processor();
  // CreateProcessW may write into its command line, hence a string of its own and not a literal.
  // /d keeps AutoRun commands from running first.
  std::wstring command_line = L"cmd.exe /d /c cls";  // a fixed command: nothing from outside
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return;
  }
  const unique_handle thread(process.hThread);
  const unique_handle child(process.hProcess);
  // Without the wait, cls could wipe text written after this function returned.
  WaitForSingleObject(child.get(), INFINITE);
}

// No put area is ever set, so single characters arrive here one by one. not_eof keeps a call with
// eof from looking like a failure.
console_output_buffer::int_type console_output_buffer::overflow(int_type ch) {
  if (!traits_type::eq_int_type(ch, traits_type::eof())) pending_.push_back(static_cast<char>(ch));
  return traits_type::not_eof(ch);
}

std::streamsize console_output_buffer::xsputn(const char* data, std::streamsize count) {
  pending_.append(data, static_cast<std::size_t>(count));
  return count;
}

int console_output_buffer::sync() {
  const std::size_t whole = pending_.size() - incomplete_tail(pending_);
  const std::wstring wide = utf8_to_utf16(std::string_view(pending_).substr(0, whole));
  // Erased before the write, so the next sync, the destructor's included, does not repeat text
  // after a failed write.
  pending_.erase(0, whole);
  for (std::size_t written = 0; written < wide.size();) {
    DWORD count = 0;
    auto chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - written, 8192));
    // A chunk must not end between the two halves of a surrogate pair.
    if (chunk > 1 && IS_HIGH_SURROGATE(wide[written + chunk - 1])) --chunk;
    // A count of 0 ends the loop as a failure, since written would otherwise never advance.
    if (!WriteConsoleW(console_, wide.data() + written, chunk, &count, nullptr) || count == 0) {
      return -1;
    }
    written += count;
  }
  return 0;
}

console_input_buffer::int_type console_input_buffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (ended_) return traits_type::eof();
  std::wstring typed;
  // A line longer than the buffer arrives in pieces, so reading goes on until its line feed.
  while (typed.empty() || typed.back() != L'\n') {
    wchar_t buffer[1024];
    DWORD count = 0;
    if (!ReadConsoleW(console_, buffer, 1024, &count, nullptr) || count == 0) break;
    typed.append(buffer, count);
  }
  // ended_ makes the end last: later calls return eof without asking the console again.
  if (typed.empty() || typed.front() == L'\x1A') {
    ended_ = true;
    return traits_type::eof();
  }
  // Removes only the carriage return: "ab\r\n" has size 4, so index 2 goes and "ab\n" stays.
  if (typed.size() >= 2 && typed.ends_with(L"\r\n")) typed.erase(typed.size() - 2, 1);
  // The get area points into line_, so the text must stay in the member until the next read.
  line_ = utf16_to_utf8(typed);
  setg(line_.data(), line_.data(), line_.data() + line_.size());
  return traits_type::to_int_type(*gptr());
}

}  // namespace folvanta::platform
