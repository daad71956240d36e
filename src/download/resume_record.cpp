#include "download/resume_record.h"

#include <charconv>
#include <cstdio>
#include <random>
#include <sstream>

#include "download/file_name.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

constexpr std::string_view first_line = "folvanta-resume 2";
constexpr std::size_t longest_record = 64 * 1024;

bool fits_on_a_line(std::string_view text) {
  return text.find_first_of("\r\n") == std::string_view::npos;
}

std::optional<std::uint64_t> read_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// FNV-1a: a stable name for the record of one folder and address, the same on every run.
std::string key_of(std::string_view folder, std::string_view address) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&](std::string_view text) {
    for (const char c : text) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
  };
  mix(folder);
  mix(std::string_view("\0", 1));
  mix(address);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string canonical_folder(const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(folder, error);
  return error ? std::string() : utf8_of(canonical);
}

using perms = std::filesystem::perms;
constexpr perms private_file = perms::owner_read | perms::owner_write;

// The folder of records and the state folder above it, made when missing and kept to the user
// alone (0700), those made by an earlier version included.
bool make_private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  std::error_code ignored;  // a state folder that is not the user's own stays as it is
  std::filesystem::permissions(folder.parent_path(), perms::owner_all, ignored);
  std::filesystem::permissions(folder, perms::owner_all, error);
  return !error;
}

}  // namespace

std::filesystem::path part_path(const std::filesystem::path& folder, std::string_view name) {
  return folder / path_from_utf8(std::string(name).append(".part"));
}

resume_slot::resume_slot(const std::filesystem::path& state_folder,
                         const std::filesystem::path& folder, std::string_view address)
    : folder_(canonical_folder(folder)), address_(address) {
  if (state_folder.empty() || folder_.empty()) return;
  file_ = state_folder / "resume" / key_of(folder_, address_);
}

std::optional<resume_record> resume_slot::load() const {
  if (file_.empty()) return std::nullopt;
  const std::optional<std::string> text = platform::read_own_file(file_, longest_record);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  std::string line;
  if (!std::getline(in, line) || line != first_line) return std::nullopt;
  std::string folder, address, length, device, file;
  resume_record record;
  while (std::getline(in, line)) {
    const std::size_t equals = line.find('=');
    const std::string key = line.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
    if (key == "folder") folder = value;
    if (key == "address") address = value;
    if (key == "name") record.name = value;
    if (key == "validator") record.validator = value;
    if (key == "length") length = value;
    if (key == "device") device = value;
    if (key == "file") file = value;
  }
  // Another folder and address of the same key, or a name that would lead out of the folder.
  if (folder != folder_ || address != address_) return std::nullopt;
  if (record.name.empty() || safe_file_name(record.name) != record.name) return std::nullopt;
  const auto device_number = read_number(device);
  const auto file_number = read_number(file);
  if (!device_number || !file_number) return std::nullopt;
  record.part = {*device_number, *file_number};
  if (!length.empty()) {
    record.length = read_number(length);
    if (!record.length) return std::nullopt;
  }
  return record;
}

bool resume_slot::store(const resume_record& record) const {
  if (file_.empty() || !fits_on_a_line(folder_) || !fits_on_a_line(address_) ||
      !fits_on_a_line(record.validator) || !fits_on_a_line(record.name)) {
    return false;
  }
  std::ostringstream text;
  text << first_line << "\nfolder=" << folder_ << "\naddress=" << address_
       << "\nname=" << record.name << "\nvalidator=" << record.validator
       << "\nlength=" << (record.length ? std::to_string(*record.length) : "")
       << "\ndevice=" << record.part.device << "\nfile=" << record.part.file << "\n";
  std::error_code error;
  if (!make_private_folder(file_.parent_path())) return false;
  // Written aside, then renamed over the old record: a record is whole or absent.
  std::random_device random;
  std::filesystem::path aside = file_;
  aside += ".new-" + std::to_string(random());
  platform::output_file out = platform::output_file::create_new(aside, error);
  // The address may carry a token in its query: only the user reads the record.
  if (!error) std::filesystem::permissions(aside, private_file, error);
  if (!error) error = out.write(text.str());
  if (const std::error_code closed = out.close(); !error) error = closed;
  if (!error) std::filesystem::rename(aside, file_, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(aside, ignored);
  }
  return !error;
}

void resume_slot::drop() const {
  std::error_code ignored;
  if (!file_.empty()) std::filesystem::remove(file_, ignored);
}

}  // namespace folvanta
