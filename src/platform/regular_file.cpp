/*
 * Words the size refusal, in MiB when the limit divides evenly: 2097152 gives "2 MiB", 1000 gives
 * "1000 bytes".
 */
#include "platform/regular_file.h"

namespace folvanta::platform {

std::string larger_than(std::size_t size_limit) {
  constexpr std::size_t mebibyte = 1024 * 1024;
  if (size_limit % mebibyte == 0) {
    return "it is larger than " + std::to_string(size_limit / mebibyte) + " MiB";
  }
  return "it is larger than " + std::to_string(size_limit) + " bytes";
}

}  // namespace folvanta::platform
