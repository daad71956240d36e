#include "download/file_name.h"

#include <array>
#include <memory>
#include <optional>

#include <stdexcept>

#include <unicode/utf8.h>

#include "text/ascii.h"
#include "text/code_points.h"
#include "text/encoding.h"
#include "text/unicode.h"

namespace folvanta {
namespace {

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

// A name's bytes as the server most likely meant them: UTF-8 when they are, else GB18030.
std::string decode_name_bytes(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  try {
    return decode_text(bytes, text_encoding::gb18030);
  } catch (const std::runtime_error&) {
    return to_valid_utf8(bytes);  // ICU has no GB18030 converter
  }
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

struct disposition_parameters {
  std::optional<std::string> filename;
  std::optional<std::string> extended_filename;  // filename*, still encoded
};

// The parameters after the disposition type, read leniently: a token or a quoted string (with
// backslash escapes) after each "name=". The first of each name counts; a quoted string that never
// closes is no value.
disposition_parameters read_parameters(std::string_view header) {
  disposition_parameters found;
  std::size_t i = header.find(';');
  while (i != std::string_view::npos && i < header.size()) {
    ++i;  // past the ";"
    const std::size_t equals = header.find_first_of("=;", i);
    if (equals == std::string_view::npos) break;
    const std::string_view name = trim_blanks(header.substr(i, equals - i));
    if (header[equals] == ';') {
      i = equals;
      continue;
    }
    std::size_t at = equals + 1;
    while (at < header.size() && is_blank(header[at])) ++at;
    std::optional<std::string> value;
    if (at < header.size() && header[at] == '"') {
      std::string text;
      for (++at; at < header.size(); ++at) {
        if (header[at] == '\\' && at + 1 < header.size()) {
          text.push_back(header[++at]);
        } else if (header[at] == '"') {
          value = std::move(text);
          ++at;
          break;
        } else {
          text.push_back(header[at]);
        }
      }
      i = value ? header.find(';', at) : std::string_view::npos;
    } else {
      const std::size_t end = header.find(';', at);
      value = std::string(trim_blanks(header.substr(at, end - at)));
      i = end;
    }
    if (!value) break;
    if (iequals_ascii(name, "filename") && !found.filename) {
      found.filename = std::move(value);
    } else if (iequals_ascii(name, "filename*") && !found.extended_filename) {
      found.extended_filename = std::move(value);
    }
  }
  return found;
}

// An RFC 8187 ext-value: charset "'" [language] "'" percent-encoded bytes.
std::optional<std::string> decode_extended_value(std::string_view value) {
  const std::size_t first = value.find('\'');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = value.find('\'', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view charset = value.substr(0, first);
  const std::string bytes = percent_decode(value.substr(second + 1));
  if (iequals_ascii(charset, "UTF-8")) {
    if (!is_valid_utf8(bytes)) return std::nullopt;
    return bytes;
  }
  if (iequals_ascii(charset, "ISO-8859-1")) return latin1_to_utf8(bytes);
  return std::nullopt;
}

// A plain filename value: many servers put raw UTF-8 or GBK in it, some percent-encode it.
std::string decode_plain_value(std::string_view value) {
  if (is_ascii(value) && value.find('%') != std::string_view::npos) {
    const std::string decoded = percent_decode(value);
    if (!is_ascii(decoded) && is_valid_utf8(decoded)) return decoded;
  }
  return decode_name_bytes(value);
}

// Full-width look-alikes of the characters that Windows forbids in a name, separators included.
std::optional<UChar32> look_alike(UChar32 c) {
  switch (c) {
    case '\\':
      return 0xFF3C;
    case '/':
      return 0xFF0F;
    case ':':
      return 0xFF1A;
    case '*':
      return 0xFF0A;
    case '?':
      return 0xFF1F;
    case '"':
      return 0xFF02;
    case '<':
      return 0xFF1C;
    case '>':
      return 0xFF1E;
    case '|':
      return 0xFF5C;
    default:
      return std::nullopt;
  }
}

// Controls, and the characters that reorder or hide text (bidi embeddings, overrides, isolates and
// marks, zero-width space, word joiner, byte-order mark). Joiners (U+200C, U+200D) shape scripts
// and stay.
bool is_dropped(UChar32 c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200B || c == 0x200E ||
         c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

void append_code_point(std::string& out, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, c);
  out.append(buffer, static_cast<std::size_t>(length));
}

// Dots and white space of the stripping set, at both ends.
std::string trim_name(std::string_view name) {
  std::string text(name);
  while (true) {
    std::string stripped = strip(text);
    std::size_t begin = 0;
    std::size_t end = stripped.size();
    while (begin < end && stripped[begin] == '.') ++begin;
    while (end > begin && stripped[end - 1] == '.') --end;
    if (begin == 0 && end == stripped.size() && stripped.size() == text.size()) return stripped;
    text = stripped.substr(begin, end - begin);
  }
}

bool is_reserved_device_name(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> fixed = {"CON", "PRN",    "AUX",
                                                            "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view reserved : fixed) {
    if (iequals_ascii(stem, reserved)) return true;
  }
  // COM and LPT with a digit, or with a superscript one, two or three.
  for (const std::string_view port : {std::string_view("COM"), std::string_view("LPT")}) {
    if (stem.size() < 4 || !iequals_ascii(stem.substr(0, 3), port)) continue;
    const std::string_view rest = stem.substr(3);
    if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') return true;
    if (rest == "\u00B9" || rest == "\u00B2" || rest == "\u00B3") return true;
  }
  return false;
}

// Where the extension begins ("." included); the end of `name` when it has none worth keeping.
std::size_t extension_start(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > 16) return name.size();
  for (std::size_t i = dot + 1; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte <= ' ' || byte >= 0x80) return name.size();
  }
  return dot;
}

// The first `limit` bytes of `text` or fewer, ending on a character boundary.
std::string_view cut_to_bytes(std::string_view text, std::size_t limit) {
  std::size_t end = 0;
  for (const code_point c : code_points(text)) {
    if (c.end > limit) break;
    end = c.end;
  }
  return text.substr(0, end);
}

// `stem` cut so that stem + suffix + extension fit, then trimmed again.
std::string fitted_name(std::string_view stem, std::string_view suffix,
                        std::string_view extension) {
  const std::size_t room =
      longest_file_name - std::min(longest_file_name - 1, suffix.size() + extension.size());
  std::string cut = trim_name(cut_to_bytes(stem, room));
  return cut.append(suffix).append(extension);
}

bool has_extension(std::string_view name) {
  return extension_start(name) < name.size();
}

bool is_server_script(std::string_view name) {
  const std::string_view extension = name.substr(extension_start(name));
  for (const std::string_view script : {".php", ".asp", ".aspx", ".jsp", ".cgi"}) {
    if (iequals_ascii(extension, script)) return true;
  }
  return false;
}

// The usual extension of the book formats a server may name by type alone.
std::string_view extension_for(std::string_view content_type) {
  const std::string_view type = trim_blanks(content_type.substr(0, content_type.find(';')));
  static constexpr std::pair<std::string_view, std::string_view> known[] = {
      {"text/plain", ".txt"},
      {"application/zip", ".zip"},
      {"application/x-zip-compressed", ".zip"},
      {"application/epub+zip", ".epub"},
      {"application/pdf", ".pdf"},
      {"application/vnd.rar", ".rar"},
      {"application/x-rar-compressed", ".rar"},
      {"application/x-7z-compressed", ".7z"},
      {"application/x-mobipocket-ebook", ".mobi"},
  };
  for (const auto& [name, extension] : known) {
    if (iequals_ascii(type, name)) return extension;
  }
  return {};
}

// Whether `name` would pass for one of the program's own unfinished files.
bool has_partial_ending(std::string_view name) {
  for (const std::string_view ending :
       {std::string_view(".part"), std::string_view(".part.resume")}) {
    if (name.size() >= ending.size() &&
        iequals_ascii(name.substr(name.size() - ending.size()), ending)) {
      return true;
    }
  }
  return false;
}

// One round of the rules that a clean name must meet; each can undo another (a cut can leave a
// device name or a trailing blank), so they are applied until nothing changes.
std::string one_round(std::string name) {
  name = trim_name(name);
  if (name.empty()) return name;
  if (is_reserved_device_name(name)) name = "_" + name;
  if (has_partial_ending(name)) name.push_back('_');
  if (name.size() <= longest_file_name) return name;
  const std::size_t extension = extension_start(name);
  return fitted_name(std::string_view(name).substr(0, extension), "",
                     std::string_view(name).substr(extension));
}

// `name`, already free of characters no file system takes, brought to where every rule holds.
std::string settled_name(std::string name) {
  // Each round only cuts, or adds a byte that the next round keeps: a few rounds settle any name.
  for (int round = 0; round < 8; ++round) {
    std::string next = one_round(name);
    if (next == name) break;
    name = std::move(next);
  }
  return name;
}

}  // namespace

std::string name_from_content_disposition(std::string_view header) {
  const disposition_parameters found = read_parameters(header);
  if (found.extended_filename) {
    if (auto name = decode_extended_value(*found.extended_filename)) return *name;
  }
  if (found.filename) return decode_plain_value(*found.filename);
  return {};
}

std::string name_from_address(std::string_view address) {
  address = address.substr(0, address.find_first_of("?#"));
  const std::size_t scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const std::size_t path_start = address.find('/', scheme_end + 3);
  if (path_start == std::string_view::npos) return {};
  const std::string_view path = address.substr(path_start);
  return decode_name_bytes(percent_decode(path.substr(path.rfind('/') + 1)));
}

std::string safe_file_name(std::string_view name) {
  const std::string text = to_valid_utf8(name);
  std::string cleaned;
  for (const code_point point : code_points(text)) {
    const UChar32 c = point.value;
    if (c == '\t' || c == '\n' || c == '\r') {
      cleaned.push_back(' ');
    } else if (const auto replacement = look_alike(c)) {
      append_code_point(cleaned, *replacement);
    } else if (!is_dropped(c)) {
      cleaned.append(text, point.begin, point.end - point.begin);
    }
  }
  return settled_name(cleaned);
}

std::string choose_file_name(const file_name_sources& sources) {
  if (std::string offered =
          safe_file_name(name_from_content_disposition(sources.content_disposition));
      !offered.empty()) {
    return offered;
  }
  const std::string segment = safe_file_name(name_from_address(sources.address));
  if (!segment.empty() && has_extension(segment) && !is_server_script(segment)) return segment;
  if (std::string title = safe_file_name(sources.title); !title.empty()) {
    const std::string_view extension = extension_for(sources.content_type);
    const bool has_it =
        title.size() >= extension.size() &&
        iequals_ascii(std::string_view(title).substr(title.size() - extension.size()), extension);
    return has_it ? title : safe_file_name(title + std::string(extension));
  }
  return segment.empty() ? std::string("download") : segment;
}

std::string numbered_file_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::size_t extension = extension_start(name);
  return settled_name(fitted_name(name.substr(0, extension), " (" + std::to_string(n) + ")",
                                  name.substr(extension)));
}

}  // namespace folvanta
