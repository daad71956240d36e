#pragma once
// The layout's addresses are glued to the site's origin, so each must keep every request on the
// site: a home of "@host/" or ".attacker.example/" would send requests, and search words,
// elsewhere.

#include <optional>
#include <string>
#include <string_view>

namespace folvanta {

enum class template_kind {
  path,    // an address or a link prefix after the origin: home, latest, book and download prefixes
  search,  // a path with {keyword} and {page}
  listing,  // {page}, and {more}: the category's more link, an absolute address by then
};

// Why `text` could lead off the site: it does not start with "/" (or, for the listing page, with
// "{more}"), or, filled in as a run fills it, it does not parse as an address of the site's own
// origin without user info. Nothing when it is sound.
std::optional<std::string> address_template_problem(std::string_view text, template_kind kind);

}  // namespace folvanta
