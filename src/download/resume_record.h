#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/output_file.h"

namespace folvanta {

// What resuming a download needs, kept in the program's own state folder, never beside the file: a
// server names files in the download folder, and so could plant anything there.
struct resume_record {
  std::string name;                     // the file's name in the folder; its .part is NAME.part
  std::string validator;                // the strong ETag, else Last-Modified; empty when neither
  std::optional<std::uint64_t> length;  // the whole file's size, as the first response gave it
  platform::file_identity part;         // the .part itself: another file of its name is not it
};

// The unfinished file of `name` in `folder`.
std::filesystem::path part_path(const std::filesystem::path& folder, std::string_view name);

// The record of one address saved into one folder. Without a state folder nothing is kept, and
// nothing can be resumed.
class resume_slot {
 public:
  resume_slot(const std::filesystem::path& state_folder, const std::filesystem::path& folder,
              std::string_view address);

  bool can_keep() const { return !file_.empty(); }
  std::optional<resume_record> load() const;
  bool store(const resume_record& record) const;  // false when it cannot
  void drop() const;

 private:
  std::filesystem::path file_;
  std::string folder_;  // the download folder, canonical and absolute
  std::string address_;
};

}  // namespace folvanta
