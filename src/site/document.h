#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/tree.h>

namespace folvanta {

// An element node of a parsed page. It shares ownership of its document, so it can never
// outlive it.
class element {
 public:
  element(std::shared_ptr<xmlDoc> owner, xmlNode* node) : owner_(std::move(owner)), node_(node) {}
  xmlNode* node() const { return node_; }
  const std::shared_ptr<xmlDoc>& owner() const { return owner_; }

 private:
  std::shared_ptr<xmlDoc> owner_;
  xmlNode* node_;
};

// A parsed HTML page; the empty document has no root element and every query on it is empty.
class document {
 public:
  document() = default;
  explicit document(std::shared_ptr<xmlDoc> doc) : doc_(std::move(doc)) {}
  bool empty() const { return doc_ == nullptr; }
  // The root element; a null node for the empty document.
  element root() const;

 private:
  std::shared_ptr<xmlDoc> doc_;
};

// libxml2's HTML parser with recovery, the text stated to be UTF-8. Never fails.
document parse_page(std::string_view text);

// XPath 1.0 queries, evaluated with the root element (for a document) or the element itself as
// the context node. Results come in document order; a text node or an attribute gives its text,
// and an expression that gives a string, such as string(.), that one text.
std::vector<std::string> query_texts(const element& context, std::string_view xpath);
std::vector<element> query_elements(const element& context, std::string_view xpath);
inline std::vector<std::string> query_texts(const document& page, std::string_view xpath) {
  return query_texts(page.root(), xpath);
}
inline std::vector<element> query_elements(const document& page, std::string_view xpath) {
  return query_elements(page.root(), xpath);
}

// What an expression must give: elements, or texts (nodes read as text, or one string).
enum class xpath_yield { elements, texts };
// Why `xpath` cannot serve for `wanted`: it does not compile, fails when evaluated (an unknown
// function or prefix), or gives another kind of result. Nothing when it can serve.
std::optional<std::string> xpath_problem(std::string_view xpath, xpath_yield wanted);

// The first text a query yields, or the empty text when it yields none.
std::string first_text(const element& context, std::string_view xpath);
// first_text on each element in turn, the expression compiled once for them all.
std::vector<std::string> first_text_of_each(const std::vector<element>& elements,
                                            std::string_view xpath);

}  // namespace folvanta
