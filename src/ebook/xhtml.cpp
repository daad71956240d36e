/*
 * Renders a section as an XHTML page, sending markup unchanged and the title and paragraphs
 * through append_escaped. All output passes through page_text, which adds up its bytes even when
 * it keeps none, so measuring and writing share one path.
 */
#include "ebook/xhtml.h"

#include "ebook/unicode_text.h"

namespace folvanta::ebook {
namespace {

// Has to cover the same characters as is_markup: a character listed there but not here would
// vanish from the page, and escaped_size would count one byte too few.
std::string_view entity(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    default:
      return {};
  }
}

// Whether `c` needs an entity: a quick test, since nearly every byte of a page is plain.
bool is_markup(char c) {
  return c == '&' || c == '<' || c == '>' || c == '"';
}

}  // namespace

// Copies plain runs whole between entities: "a<b" goes out as "a", "&lt;", "b".
void page_text::append_escaped(std::string_view text) {
  std::size_t plain_from = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!is_markup(text[at])) continue;
    const std::string_view replacement = entity(text[at]);
    append(text.substr(plain_from, at - plain_from));
    append(replacement);
    plain_from = at + 1;
  }
  append(text.substr(plain_from));
}

// Equals what append_escaped adds to a page's size: "a<b" is 3 bytes plus 4 - 1, so 6.
std::size_t escaped_size(std::string_view text) {
  std::size_t size = text.size();
  for (const char c : text) {
    if (is_markup(c)) size += entity(c).size() - 1;
  }
  return size;
}

std::size_t write_section_page(page_text& page, const section& part, std::string_view language) {
  page.append(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE html>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"");
  page.append(language);
  page.append("\" lang=\"");
  page.append(language);
  page.append("\">\n<head>\n<title>");
  page.append_escaped(part.title);
  page.append(
      "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"../style.css\"/>\n"
      "</head>\n<body>\n");
  const std::string_view heading = part.kind == section_kind::volume ? "h1" : "h2";
  page.append("<");
  page.append(heading);
  page.append(">");
  page.append_escaped(part.title);
  page.append("</");
  page.append(heading);
  page.append(">\n");
  // The title counts only if it was taken from the text, and not again on a continued section,
  // which repeats it as a heading.
  std::size_t characters =
      part.title_from_text && !part.continued ? visible_characters(part.title) : 0;
  const std::string_view body = part.body;
  for_each_paragraph(body, [&](std::size_t begin, std::size_t end) {
    const std::string_view paragraph = body.substr(begin, end - begin);
    characters += visible_characters(paragraph);
    page.append("<p>");
    page.append_escaped(paragraph);
    page.append("</p>\n");
  });
  page.append("</body>\n</html>\n");
  return characters;
}

}  // namespace folvanta::ebook
