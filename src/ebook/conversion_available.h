#pragma once

namespace folvanta::ebook {

// Whether this build can make EPUBs at all: the Windows build has no converter. The build says
// which (FOLVANTA_EPUB_CONVERTER), so that the folders above can ask without linking it.
constexpr bool conversion_available() {
  return FOLVANTA_EPUB_CONVERTER != 0;
}

}  // namespace folvanta::ebook
