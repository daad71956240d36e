#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace folvanta {

// The longest file name we make, in bytes of UTF-8: below every common file system's limit (255),
// leaving room for " (n)" and ".part".
inline constexpr std::size_t longest_file_name = 200;

// The file name a Content-Disposition header offers (RFC 6266): filename* (RFC 8187, UTF-8 or
// ISO-8859-1) first, then filename. Raw bytes that are no UTF-8 are read as GB18030, which Chinese
// sites send. Empty when it offers none. The name is untrusted: pass it through safe_file_name.
std::string name_from_content_disposition(std::string_view header);

// The last segment of an address's path, percent-decoded; empty when the path ends in "/".
std::string name_from_address(std::string_view address);

// `name` made safe on every system: no control, bidi or invisible characters, no path separators
// or characters Windows forbids (\ / : * ? " < > | become their full-width look-alikes), no
// leading or trailing dots and blanks, no reserved device name (CON, NUL, COM1, …), no ending that
// the program's own unfinished files have (".part" gets a "_" after it), at most
// longest_file_name bytes cut on a character boundary, keeping the extension. The rules are applied
// until none changes the name, so a safe name stays as it is. Empty when nothing of it is left.
std::string safe_file_name(std::string_view name);

// What a response says about the file it carries.
struct file_name_sources {
  std::string_view content_disposition;  // the header's value, empty when absent
  std::string_view content_type;         // likewise
  std::string_view address;              // the address the file came from, after redirects
  std::string_view title;                // the book's title
};

// The safe name to save a file under: the server's Content-Disposition name; else the address's
// last segment when it names a file (it has an extension, and not that of a server script such as
// .php); else the book's title, with an extension for the content type; else that segment even
// without an extension; else "download".
std::string choose_file_name(const file_name_sources& sources);

// `name` with " (n)" before its extension ("书名 (1).txt"), still within longest_file_name.
std::string numbered_file_name(std::string_view name, unsigned n);

}  // namespace folvanta
