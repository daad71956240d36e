#pragma once

#include <ostream>

#include "ebook/ebook.h"

namespace folvanta {

struct epub_report_choice {
  bool report = false;  // the report on standard error
  bool json = false;    // the report as JSON on standard output, in place of the lines
};

// What `folvanta epub` prints of a book it made: the path line (or the JSON document), and the
// numbering problems or the whole report on standard error.
void print_epub_result(const ebook::epub_book& book, epub_report_choice choice, std::ostream& out,
                       std::ostream& err);

}  // namespace folvanta
