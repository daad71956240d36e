/*
 * Tries an address template by filling it with sample values, parsing the result and checking that
 * it still begins with the sample origin.
 */
#include "settings/address_templates.h"

#include "site/web_address.h"

namespace folvanta {
namespace {

// Stands for the site's origin while a template is tried: every origin is "https://HOST[:PORT]".
constexpr std::string_view sample_origin = "https://site.invalid";

std::string replaced(std::string text, std::string_view placeholder, std::string_view value) {
  // The search resumes after the inserted value, so a value holding the placeholder is not
  // expanded again.
  for (std::size_t at = text.find(placeholder); at != text.npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

}  // namespace

std::optional<std::string> address_template_problem(std::string_view text, template_kind kind) {
  constexpr std::string_view more = "{more}";
  const bool starts_with_more = kind == template_kind::listing && text.starts_with(more);
  if (!text.starts_with('/') && !starts_with_more) {
    return kind == template_kind::listing ? "must start with '/' or '{more}'"
                                          : "must start with '/'";
  }
  std::string filled = replaced(std::string(text), "{page}", "1");
  filled = replaced(std::move(filled), "{keyword}", "word");
  filled = replaced(std::move(filled), more, std::string(sample_origin) + "/more");
  // A template that starts with {more} is already absolute once filled.
  if (!starts_with_more) filled.insert(0, sample_origin);
  const std::optional<std::string> address = parse_web_address(filled);
  const std::string site = std::string(sample_origin) + "/";
  if (!address || !address->starts_with(site)) return "leads off the site's origin";
  return std::nullopt;
}

}  // namespace folvanta
