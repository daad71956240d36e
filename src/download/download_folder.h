#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace folvanta {

// The folder a picked file is saved to: `chosen` when not empty, else the user's download folder.
// Empty when neither is known.
std::filesystem::path download_folder(std::string_view chosen);

// Makes `folder` with its parents when it is missing and checks that a file can be made in it;
// when not, the reason, naming the folder.
std::optional<std::string> prepare_folder(const std::filesystem::path& folder);

// A failed file operation in words; the common ones in Chinese, the rest as the system says them.
std::string describe_file_error(std::error_code error);

// `path` as the reader should see it: absolute, in UTF-8.
std::string shown_path(const std::filesystem::path& path);

}  // namespace folvanta
