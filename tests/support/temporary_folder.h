#pragma once

#include <filesystem>

namespace folvanta::testing {

// A new empty folder under the system's temporary folder, removed with everything in it when
// this object goes away.
class temporary_folder {
 public:
  temporary_folder();
  ~temporary_folder();
  temporary_folder(const temporary_folder&) = delete;
  temporary_folder& operator=(const temporary_folder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace folvanta::testing
