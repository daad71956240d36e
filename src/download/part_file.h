#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "download/resume_record.h"
#include "platform/output_file.h"

namespace folvanta {

// A .part that an earlier attempt at this address left, with its record, open to be written on.
struct own_partial {
  resume_record record;
  platform::output_file file;
};

// The unfinished files of one download into one folder: the .part an earlier attempt left, and a
// new one under a name no other file has. A .part that is not ours (another file under its name, a
// link, one with a second name) is never taken over or removed.
class part_files {
 public:
  part_files(std::filesystem::path folder, std::string_view address);

  // The .part this address left here, when it is ours and can be resumed. One that is ours but
  // cannot be checked, or is longer than the file, is removed.
  std::optional<own_partial> find_resumable();
  // Removes the .part being resumed and its record; a file that took its name meanwhile stays.
  void drop(std::optional<own_partial>& partial);
  // Creates the .part of the first free name among `chosen`, "chosen (1)"…: neither it nor its
  // .part may exist. Sets `name` to the name taken; on failure the reason, in words.
  std::optional<std::string> create(const std::string& chosen, std::string& name,
                                    platform::output_file& part);
  // Keeps what a fresh .part needs to be resumed; false when it cannot.
  bool remember(const resume_record& record) const { return slot_.store(record); }
  // The download is whole: its record goes.
  void forget() const { slot_.drop(); }

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path part_of(std::string_view name) const { return part_path(folder_, name); }

 private:
  std::filesystem::path folder_;
  resume_slot slot_;
};

}  // namespace folvanta
