/*
 * Finds, makes and discards the .part that a download writes to. The slot's record ties a .part to
 * its folder and address, and the file's identity is compared with that record before the file is
 * resumed or removed, so another file under the same name is left alone. A caller asks for a
 * resumable partial first and creates a new .part when there is none.
 */
#include "download/part_file.h"

#include <system_error>

#include "download/download_folder.h"
#include "download/file_name.h"
#include "platform/user_folders.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

// Numbered names tried before giving up: "书名 (9999).txt" is the last.
constexpr unsigned name_tries = 10000;

}  // namespace

// slot_ is built from folder_, not from the moved-out parameter, so folder_ must be declared
// before it.
part_files::part_files(std::filesystem::path folder, std::string_view address)
    : folder_(std::move(folder)), slot_(platform::state_folder(), folder_, address) {}

std::optional<own_partial> part_files::find_resumable() {
  std::optional<resume_record> record = slot_.load();
  if (!record) return std::nullopt;
  std::error_code error;
  platform::output_file file = platform::output_file::open_existing(part_of(record->name), error);
  if (error || file.identity() != record->part) {
    slot_.drop();
    return std::nullopt;
  }
  std::optional<own_partial> partial = own_partial{std::move(*record), std::move(file)};
  const resume_record& kept = partial->record;
  const std::uint64_t size = partial->file.size();
  // With a recorded length of 1000, a .part of 1 to 1000 bytes is kept, while an empty one or one
  // of 1001 is dropped.
  if (!kept.validator.empty() && kept.length && size > 0 && size <= *kept.length) return partial;
  // Ours, but it cannot be checked or is longer than the file: start afresh.
  drop(partial);
  return std::nullopt;
}

void part_files::drop(std::optional<own_partial>& partial) {
  if (!partial) return;
  partial->file.close();
  const std::filesystem::path part = part_of(partial->record.name);
  if (platform::identity_at(part) == partial->record.part) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
  }
  slot_.drop();
  partial.reset();
}

std::optional<std::string> part_files::create(const std::string& chosen, std::string& name,
                                              platform::output_file& part) {
  std::filesystem::path path;
  // Stands as the reason when every number is skipped below without an attempt to create a file.
  std::error_code error = std::make_error_code(std::errc::file_exists);
  for (unsigned n = 0; n < name_tries; ++n) {
    name = numbered_file_name(chosen, n);
    path = part_of(name);
    // The final name must be free as well as the .part's, so that the later rename can normally
    // keep the number chosen here.
    if (platform::identity_at(folder_ / path_from_utf8(name)) || platform::identity_at(path)) {
      continue;
    }
    part = platform::output_file::create_new(path, error);
    if (!error) return std::nullopt;
    if (!platform::identity_at(path)) break;  // not taken meanwhile: a real failure
  }
  name.clear();
  return "无法创建 " + shown_path(path) + ": " + describe_file_error(error);
}

}  // namespace folvanta
