/*
 * Splits a heading at its author mark, trying the full-width colon first; without a mark all is
 * title.
 */
#include "model/site_model.h"

#include <string_view>

namespace folvanta {

title_and_author split_author(const std::string& heading) {
  for (const std::string_view mark : {"作者：", "作者:"}) {
    const std::size_t at = heading.find(mark);
    if (at == std::string::npos) continue;
    return {heading.substr(0, at), heading.substr(at + mark.size())};
  }
  return {heading, {}};
}

}  // namespace folvanta
