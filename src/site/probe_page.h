#pragma once
// A page the size and shape of a real one (a home page or listing of a few thousand books), built
// in, on which a layout's expressions are tried for their cost as the file is read.

#include <cstddef>

#include "site/document.h"

namespace folvanta {

// The page, parsed once.
const document& cost_probe_page();
// Its size in bytes.
std::size_t cost_probe_page_size();

}  // namespace folvanta
