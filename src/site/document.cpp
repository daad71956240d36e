#include "site/document.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <span>

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>
#include <libxml/xpath.h>

#include "site/page_work.h"
#include "site/probe_page.h"
#include "text/unicode.h"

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

using xpath_result = std::unique_ptr<xmlXPathObject, xpath_object_deleter>;

// The one context every evaluation on a thread uses: making a context registers all of XPath's
// functions in a table, which costs more than most queries on a real page.
xmlXPathContext* thread_context() {
  thread_local const std::unique_ptr<xmlXPathContext, xpath_context_deleter> context = [] {
    xmlXPathContext* made = xmlXPathNewContext(nullptr);
    // libxml2 2.12 made the error the handler receives const; a generic lambda takes either.
    if (made) made->error = [](void*, auto*) {};
    return std::unique_ptr<xmlXPathContext, xpath_context_deleter>(made);
  }();
  return context.get();
}

// One expression, compiled once and evaluated against any number of elements. Every query goes
// through it.
class xpath_evaluator {
 public:
  explicit xpath_evaluator(std::string_view xpath)
      : expression_(xmlXPathCompile(reinterpret_cast<const xmlChar*>(std::string(xpath).c_str()))) {
  }

  // What the expression gives with `context` as the context node; nothing for a null element or
  // an expression that does not compile.
  xpath_result evaluate(const element& context) {
    xmlNode* node = context.node();
    xmlXPathContext* const xpath = thread_context();
    if (!xpath || !expression_ || node == nullptr) return nullptr;
    page_work* const work = page_work::current();
    const std::uint64_t limit = next_operation_limit();
    if ((work && work->over()) || limit == 0) return nullptr;
    xpath->doc = node->doc;
    xpath->node = node;
    xpath->contextSize = -1;  // as a new context has them, whatever an evaluation cut short left
    xpath->proximityPosition = -1;
    xpath->opLimit = static_cast<unsigned long>(limit);
    xpath->opCount = 0;
    xpath_result result(xmlXPathCompiledEval(expression_.get(), xpath));
    if (work) work->spent(xpath->opCount);
    return result;
  }

 private:
  std::unique_ptr<xmlXPathCompExpr, compiled_expression_deleter> expression_;
};

// The nodes a result selects, in document order; none when it is no node-set.
std::span<xmlNode* const> selected_nodes(const xpath_result& result) {
  if (!result || result->type != XPATH_NODESET || result->nodesetval == nullptr) return {};
  const xmlNodeSet& nodes = *result->nodesetval;
  return {nodes.nodeTab, static_cast<std::size_t>(nodes.nodeNr)};
}

// The text of each node a result selects, or the one text of a string result (such as string(.)
// gives); `most` of them at the most.
std::vector<std::string> texts_of(const xpath_result& result, std::size_t most) {
  std::vector<std::string> texts;
  if (result && result->type == XPATH_STRING && result->stringval != nullptr && most > 0) {
    texts.emplace_back(reinterpret_cast<const char*>(result->stringval));
  }
  for (xmlNode* node : selected_nodes(result)) {
    if (texts.size() >= most) break;
    texts.push_back(node_text(node));
  }
  return texts;
}

std::string first_text_of(const xpath_result& result) {
  std::vector<std::string> texts = texts_of(result, 1);
  return texts.empty() ? std::string() : std::move(texts.front());
}

// The parser's one hook into the reading: each element that starts is counted and its depth
// looked at, and now and then the clock and Ctrl+C, so that the parse keeps to the page's bounds.
struct parse_watch {
  startElementSAXFunc start_element = nullptr;
  std::uint64_t elements = 0;
};
thread_local parse_watch* current_watch = nullptr;

void watched_start_element(void* user, const xmlChar* name, const xmlChar** attributes) {
  auto* const parser = static_cast<htmlParserCtxtPtr>(user);
  parse_watch& watch = *current_watch;
  ++watch.elements;
  const page_work* work = page_work::current();
  const bool look_at_clock = watch.elements % 1024 == 0 && work != nullptr;
  if (parser->nameNr > deepest_nesting || watch.elements > most_elements ||
      (look_at_clock && work->over())) {
    xmlStopParser(parser);
    return;
  }
  watch.start_element(user, name, attributes);
}

struct parser_deleter {
  void operator()(htmlParserCtxt* parser) const { htmlFreeParserCtxt(parser); }
};

// The page is read as the UTF-8 it is. Naming UTF-8 to htmlCtxtReadMemory would make libxml2
// convert the whole page into another page-sized buffer first; this way it is used as it is.
// libxml2 takes the rest of a page for Latin-1 after one ill-formed sequence, so the text must be
// well-formed.
bool begin_reading(htmlParserCtxt* parser, std::string_view html) {
  xmlParserInputBuffer* buffer = xmlParserInputBufferCreateMem(
      html.data(), static_cast<int>(html.size()), XML_CHAR_ENCODING_NONE);
  if (!buffer) return false;
  xmlParserInput* input = xmlNewIOInputStream(parser, buffer, XML_CHAR_ENCODING_NONE);
  if (!input) {
    xmlFreeParserInputBuffer(buffer);
    return false;
  }
  if (inputPush(parser, input) < 0) return false;  // which has freed the input
  // UTF-8 sets no converter; IGNORE_ENC keeps a <meta charset> from switching to one.
  return xmlSwitchEncoding(parser, XML_CHAR_ENCODING_UTF8) == 0;
}

xmlDoc* read_html(std::string_view html) {
  const std::unique_ptr<htmlParserCtxt, parser_deleter> parser(htmlNewParserCtxt());
  if (!parser || !parser->sax) return nullptr;
  // HUGE lifts libxml2's own nesting limit (256 here), which real broken pages reach; the watch
  // keeps a limit of its own.
  htmlCtxtUseOptions(parser.get(), HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                       HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC | XML_PARSE_HUGE);
  if (!begin_reading(parser.get(), html)) return nullptr;
  parse_watch watch{parser->sax->startElement};
  parser->sax->startElement = watched_start_element;
  current_watch = &watch;
  htmlParseDocument(parser.get());
  current_watch = nullptr;
  xmlDoc* const doc = parser->myDoc;
  parser->myDoc = nullptr;
  return doc;
}

}  // namespace

element document::root() const {
  return element(doc_, doc_ ? xmlDocGetRootElement(doc_.get()) : nullptr);
}

document parse_page(std::string_view text) {
  // A byte order mark is no text of the page, as decoding would have dropped it.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.empty() || text.size() > INT_MAX) return document();
  const bool needs_preprocessing = text.find('\r') != text.npos || text.find('\0') != text.npos;
  std::string preprocessed = needs_preprocessing ? preprocess(text) : std::string();
  std::string_view html = needs_preprocessing ? std::string_view(preprocessed) : text;
  if (!is_valid_utf8(html)) {
    preprocessed = to_valid_utf8(html);
    html = preprocessed;
  }
  std::shared_ptr<xmlDoc> doc(read_html(html), xmlFreeDoc);
  if (!doc || xmlDocGetRootElement(doc.get()) == nullptr) return document();
  // Each element numbered in document order once, so that sorting a query's results compares two
  // numbers instead of walking up the tree, which a deeply nested page makes costly.
  xmlXPathOrderDocElems(doc.get());
  return document(std::move(doc));
}

std::vector<std::string> query_texts(const element& context, std::string_view xpath) {
  return texts_of(xpath_evaluator(xpath).evaluate(context), SIZE_MAX);
}

std::vector<element> query_elements(const element& context, std::string_view xpath) {
  std::vector<element> elements;
  const xpath_result result = xpath_evaluator(xpath).evaluate(context);
  for (xmlNode* node : selected_nodes(result)) {
    if (node->type == XML_ELEMENT_NODE) elements.emplace_back(context.owner(), node);
  }
  return elements;
}

namespace {

// libxml2's message for the last XPath error, kept by the context's error handler.
void keep_message(void* user, const xmlError* error) {
  auto& message = *static_cast<std::string*>(user);
  if (error && error->message && message.empty()) message = error->message;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
}

// libxml2 reports some evaluation errors (an unknown function) through its generic handler, which
// writes to standard error, not through the context's: it is silenced while an expression is tried.
void ignore_generic_error(void*, const char*, ...) {}

class quiet_generic_errors {
 public:
  quiet_generic_errors() : saved_(xmlGenericError), saved_context_(xmlGenericErrorContext) {
    xmlSetGenericErrorFunc(nullptr, ignore_generic_error);
  }
  ~quiet_generic_errors() { xmlSetGenericErrorFunc(saved_context_, saved_); }
  quiet_generic_errors(const quiet_generic_errors&) = delete;
  quiet_generic_errors& operator=(const quiet_generic_errors&) = delete;

 private:
  xmlGenericErrorFunc saved_;
  void* saved_context_;
};

// Why an expression costs too much: on a page the size of a real one it takes more operations than
// any evaluation may, so on every real page it would find nothing.
std::optional<std::string> cost_problem(xmlXPathCompExpr& expression) {
  const document& page = cost_probe_page();
  std::unique_ptr<xmlXPathContext, xpath_context_deleter> context(
      xmlXPathNewContext(page.root().node()->doc));
  if (!context) return "out of memory";
  context->error = [](void*, auto*) {};
  context->node = page.root().node();
  context->opLimit = static_cast<unsigned long>(xpath_operation_limit);
  const quiet_generic_errors quiet;
  const xpath_result result(xmlXPathCompiledEval(&expression, context.get()));
  if (result || context->opCount < context->opLimit) return std::nullopt;
  return "XPath costs too much: more than " + std::to_string(xpath_operation_limit) +
         " operations on a page of " + std::to_string(cost_probe_page_size() / 1024) + " KiB";
}

}  // namespace

std::optional<std::string> xpath_problem(std::string_view xpath, xpath_yield wanted) {
  const document empty = parse_page("<html><body></body></html>");
  std::string message;
  std::unique_ptr<xmlXPathContext, xpath_context_deleter> context(
      xmlXPathNewContext(empty.root().node()->doc));
  if (!context) return "out of memory";
  context->userData = &message;
  context->error = [](void* user, auto* error) { keep_message(user, error); };
  context->node = empty.root().node();
  const std::string text(xpath);
  const std::unique_ptr<xmlXPathCompExpr, compiled_expression_deleter> expression(
      xmlXPathCtxtCompile(context.get(), reinterpret_cast<const xmlChar*>(text.c_str())));
  if (!expression) return "XPath does not compile: " + (message.empty() ? "syntax error" : message);
  const xpath_result result = [&] {
    const quiet_generic_errors quiet;
    return xpath_result(xmlXPathCompiledEval(expression.get(), context.get()));
  }();
  if (!result) return "XPath fails: " + (message.empty() ? "evaluation error" : message);
  const bool node_set = result->type == XPATH_NODESET;
  if (wanted == xpath_yield::elements && !node_set) return "XPath must select elements";
  if (wanted == xpath_yield::texts && !node_set && result->type != XPATH_STRING) {
    return "XPath must give texts (nodes or a string), not a number or a boolean";
  }
  return cost_problem(*expression);
}

std::string first_text(const element& context, std::string_view xpath) {
  return first_text_of(xpath_evaluator(xpath).evaluate(context));
}

std::vector<std::string> first_text_of_each(const std::vector<element>& elements,
                                            std::string_view xpath) {
  std::vector<std::string> firsts;
  firsts.reserve(elements.size());
  xpath_evaluator evaluator(xpath);
  for (const element& each : elements) firsts.push_back(first_text_of(evaluator.evaluate(each)));
  return firsts;
}

}  // namespace folvanta
