#include "site/document.h"

#include <climits>
#include <cstring>

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

namespace folvanta {
namespace {

struct xpath_context_deleter {
  void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct xpath_object_deleter {
  void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
struct xml_char_deleter {
  void operator()(xmlChar* text) const { xmlFree(text); }
};

void ignore_xpath_error(void*, xmlError*) {}

// HTML's input preprocessing: every CR LF pair and every lone CR becomes LF, so page text never
// carries a carriage return into the terminal; and a NUL becomes U+FFFD, since libxml2 would drop
// the rest of the page after it.
std::string preprocess(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\0') {
      out.append("\xEF\xBF\xBD");
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string node_text(xmlNode* node) {
  if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) && node->content) {
    return reinterpret_cast<const char*>(node->content);
  }
  std::unique_ptr<xmlChar, xml_char_deleter> content(xmlNodeGetContent(node));
  if (!content) return {};
  return reinterpret_cast<const char*>(content.get());
}

struct compiled_expression_deleter {
  void operator()(xmlXPathCompExpr* expression) const { xmlXPathFreeCompExpr(expression); }
};

// One expression compiled once and evaluated against any number of context nodes of one document.
class xpath_evaluator {
 public:
  xpath_evaluator(xmlDoc* doc, std::string_view xpath)
      : context_(xmlXPathNewContext(doc)),
        expression_(xmlXPathCompile(reinterpret_cast<const xmlChar*>(std::string(xpath).c_str()))) {
    if (context_) context_->error = ignore_xpath_error;
  }

  // Hands each node that the expression selects from `node` to `take`, in document order.
  template <typename Take>
  void for_each_selected(xmlNode* node, Take take) {
    if (!context_ || !expression_ || node == nullptr) return;
    context_->node = node;
    std::unique_ptr<xmlXPathObject, xpath_object_deleter> result(
        xmlXPathCompiledEval(expression_.get(), context_.get()));
    if (!result || result->type != XPATH_NODESET || result->nodesetval == nullptr) return;
    const xmlNodeSet& nodes = *result->nodesetval;
    for (int i = 0; i < nodes.nodeNr; ++i) take(nodes.nodeTab[i]);
  }

 private:
  std::unique_ptr<xmlXPathContext, xpath_context_deleter> context_;
  std::unique_ptr<xmlXPathCompExpr, compiled_expression_deleter> expression_;
};

template <typename Take>
void for_each_selected(const element& context, std::string_view xpath, Take take) {
  if (context.node() == nullptr) return;
  xpath_evaluator(context.owner().get(), xpath).for_each_selected(context.node(), take);
}

}  // namespace

element document::root() const {
  return element(doc_, doc_ ? xmlDocGetRootElement(doc_.get()) : nullptr);
}

document parse_page(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return document();
  const bool needs_preprocessing = text.find('\r') != text.npos || text.find('\0') != text.npos;
  const std::string preprocessed = needs_preprocessing ? preprocess(text) : std::string();
  const std::string_view html = needs_preprocessing ? std::string_view(preprocessed) : text;
  // HUGE lifts the nesting limit that would silently drop the rest of a deeply nested page.
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                      HTML_PARSE_NONET | XML_PARSE_HUGE;
  std::shared_ptr<xmlDoc> doc(
      htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", options),
      xmlFreeDoc);
  if (!doc || xmlDocGetRootElement(doc.get()) == nullptr) return document();
  return document(std::move(doc));
}

std::vector<std::string> query_texts(const element& context, std::string_view xpath) {
  std::vector<std::string> texts;
  for_each_selected(context, xpath, [&](xmlNode* node) { texts.push_back(node_text(node)); });
  return texts;
}

std::vector<element> query_elements(const element& context, std::string_view xpath) {
  std::vector<element> elements;
  for_each_selected(context, xpath, [&](xmlNode* node) {
    if (node->type == XML_ELEMENT_NODE) elements.emplace_back(context.owner(), node);
  });
  return elements;
}

std::string first_text(const element& context, std::string_view xpath) {
  std::vector<std::string> texts = query_texts(context, xpath);
  return texts.empty() ? std::string() : std::move(texts.front());
}

std::vector<std::string> first_text_of_each(const std::vector<element>& elements,
                                            std::string_view xpath) {
  std::vector<std::string> firsts;
  firsts.reserve(elements.size());
  std::unique_ptr<xpath_evaluator> evaluator;
  const xmlDoc* evaluator_doc = nullptr;
  for (const element& each : elements) {
    if (each.owner().get() != evaluator_doc) {
      evaluator = std::make_unique<xpath_evaluator>(each.owner().get(), xpath);
      evaluator_doc = each.owner().get();
    }
    std::string first;
    bool found = false;
    evaluator->for_each_selected(each.node(), [&](xmlNode* node) {
      if (!found) first = node_text(node);
      found = true;
    });
    firsts.push_back(std::move(first));
  }
  return firsts;
}

}  // namespace folvanta
