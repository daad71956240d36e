#pragma once

#include <optional>
#include <string>

#include "download/save_result.h"
#include "model/site_model.h"

namespace folvanta {

// Everything one save knows about the book it saved, as the library records it.
struct save_facts {
  std::string origin;  // the site's
  const download_page& page;
  const download_entry& entry;
  const book_detail* book;  // none when the save started from a download page
  const saved_file& file;
  const std::optional<book_epub>& epub;
};

// Records a save in the library of saved books at `library_file`, once the file is in place: a
// book saved again updates its record. Nothing when it was recorded; else one line saying why the
// library could not record it. The saved file stays either way.
std::optional<std::string> record_in_library(const std::string& library_file,
                                             const save_facts& facts);

}  // namespace folvanta
