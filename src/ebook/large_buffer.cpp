#include "ebook/large_buffer.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace folvanta::ebook {

void reserve_large(std::string& text, std::size_t size) {
  text.reserve(size);
#ifdef __linux__
  constexpr std::uintptr_t huge_page = 2 * 1024 * 1024;
  const auto start = reinterpret_cast<std::uintptr_t>(text.data());
  // Only whole huge pages inside the buffer: the memory around it may be another's.
  const std::uintptr_t begin = (start + huge_page - 1) & ~(huge_page - 1);
  const std::uintptr_t end = (start + text.capacity()) & ~(huge_page - 1);
  // A hint: where it is refused, the pages are small and the text the same.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace folvanta::ebook
