#pragma once

#include <string>

#include "catalogue.h"

namespace folvanta::sample {

// "/covers/<id>.jpg": where a book's cover is served.
std::string cover_path(const book& item);

// A book's cover: a small baseline JPEG (120 × 160) in colours of its own, made from its id, so
// that the same book always gets the same bytes and no image needs to be kept in the tree.
std::string cover_jpeg(const book& item);

}  // namespace folvanta::sample
