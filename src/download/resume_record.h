#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace folvanta {

// What resuming a download needs, kept beside its NAME.part as NAME.part.resume while the .part
// exists: after a success the folder holds the file alone.
struct resume_record {
  std::string address;    // the address the file was picked at
  std::string validator;  // the strong ETag, else the Last-Modified date; empty when neither
};

std::filesystem::path part_path(const std::filesystem::path& folder, std::string_view name);
std::filesystem::path record_path(const std::filesystem::path& folder, std::string_view name);

// Writes the record of the download called `name`; false when it cannot.
bool write_record(const std::filesystem::path& folder, std::string_view name,
                  const resume_record& record);

// A partial download of `address` in `folder`: its name (without ".part") and its record.
struct partial_download {
  std::string name;
  resume_record record;
};
std::optional<partial_download> find_partial(const std::filesystem::path& folder,
                                             std::string_view address);

// Removes the .part of `name` and its record.
void remove_partial(const std::filesystem::path& folder, std::string_view name);

}  // namespace folvanta
