/*
 * Makes a uniquely named folder on construction and deletes it on destruction.
 */
#include "support/temporary_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace folvanta::testing {

temporary_folder::temporary_folder() {
  std::string name = (std::filesystem::temp_directory_path() / "folvanta-test-XXXXXX").string();
  // mkdtemp replaces the six X's inside name itself, so path_ is set from it afterwards.
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = name;
}

temporary_folder::~temporary_folder() {
  std::error_code ignored;
  // A test may have taken away the owner's rights to the folder, which would stop the removal.
  // Errors go to an error code so that the destructor does not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace folvanta::testing
