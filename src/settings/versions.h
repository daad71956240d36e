#pragma once

#include <string>
#include <string_view>

namespace folvanta {

// What --version prints, without the final line end: the program's version and the site it was
// built for, then the versions of libcurl, its TLS library, libxml2 and ICU that this run uses.
std::string version_text(std::string_view program_version, std::string_view built_in_origin);

}  // namespace folvanta
