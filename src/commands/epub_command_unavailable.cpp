#include "commands/epub_command.h"

namespace folvanta {

// The Windows build has no libzip to write the container with.
int run_epub_command(std::span<const std::string>, std::ostream&, std::ostream& err) {
  err << "folvanta epub: Windows 版不含 EPUB 转换 (epub is not part of the Windows build)\n";
  return 2;
}

}  // namespace folvanta
