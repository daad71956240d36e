#include "download/resume_record.h"

#include <fstream>

#include "download/utf8_path.h"

namespace folvanta {
namespace {

constexpr std::string_view part_suffix = ".part";
constexpr std::string_view record_suffix = ".part.resume";
constexpr std::string_view first_line = "folvanta-resume 1";
constexpr std::uintmax_t longest_record = 64 * 1024;

bool fits_on_a_line(std::string_view text) {
  return text.find_first_of("\r\n") == std::string_view::npos;
}

std::optional<resume_record> read_record(const std::filesystem::path& file) {
  std::error_code error;
  if (std::filesystem::file_size(file, error) > longest_record || error) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != first_line) return std::nullopt;
  resume_record record;
  while (std::getline(in, line)) {
    if (line.starts_with("address=")) record.address = line.substr(8);
    if (line.starts_with("validator=")) record.validator = line.substr(10);
  }
  if (record.address.empty()) return std::nullopt;
  return record;
}

}  // namespace

std::filesystem::path part_path(const std::filesystem::path& folder, std::string_view name) {
  return folder / path_from_utf8(std::string(name).append(part_suffix));
}

std::filesystem::path record_path(const std::filesystem::path& folder, std::string_view name) {
  return folder / path_from_utf8(std::string(name).append(record_suffix));
}

bool write_record(const std::filesystem::path& folder, std::string_view name,
                  const resume_record& record) {
  if (!fits_on_a_line(record.address) || !fits_on_a_line(record.validator)) return false;
  std::ofstream out(record_path(folder, name), std::ios::binary | std::ios::trunc);
  out << first_line << "\naddress=" << record.address << "\nvalidator=" << record.validator << "\n";
  out.close();
  return static_cast<bool>(out);
}

std::optional<partial_download> find_partial(const std::filesystem::path& folder,
                                             std::string_view address) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string file = utf8_of(entry->path().filename());
    if (!file.ends_with(record_suffix)) continue;
    const std::string name = file.substr(0, file.size() - record_suffix.size());
    std::optional<resume_record> record = read_record(entry->path());
    if (!record || record->address != address) continue;
    std::error_code missing;
    if (!std::filesystem::is_regular_file(part_path(folder, name), missing)) {
      std::filesystem::remove(entry->path(), missing);  // its .part is gone: nothing to resume
      continue;
    }
    return partial_download{name, std::move(*record)};
  }
  return std::nullopt;
}

void remove_partial(const std::filesystem::path& folder, std::string_view name) {
  std::error_code ignored;
  std::filesystem::remove(part_path(folder, name), ignored);
  std::filesystem::remove(record_path(folder, name), ignored);
}

}  // namespace folvanta
