#include "download/library_record.h"

namespace folvanta {

// The Windows build has no SQLite: its saves are not recorded, and the settings say so.
std::optional<std::string> record_in_library(const std::string&, const save_facts&) {
  return std::nullopt;
}

}  // namespace folvanta
