#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "platform/output_file.h"

namespace folvanta {

// Puts a whole .part in place: to disk, then renamed to `name` in `folder`, or to "name (n)" when
// another file took the name meanwhile; never over another file. The absolute path it now has, or
// why it could not be put there, in words.
std::variant<std::filesystem::path, std::string> put_in_place(platform::output_file& part,
                                                              const std::filesystem::path& folder,
                                                              const std::string& name);

}  // namespace folvanta
