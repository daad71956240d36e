#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace folvanta {

// The chapter titles that the EPUB converter's chapter finder reads in a saved TXT, or the TXT
// inside an archive; none for another kind of file, one it cannot read, or a build without the
// converter (the Windows build). What kind of book it is comes from `named_as`'s name.
std::vector<std::string> book_chapters(const std::filesystem::path& file,
                                       const std::filesystem::path& named_as);

}  // namespace folvanta
