// A hostile page through the parser and every query the screens make of it, per entry too. The
// elements found are kept and queried again after the document itself has been dropped, since each
// element shares ownership of it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include "console/text.h"
#include "fuzz_support.h"
#include "link_checks.h"
#include "settings/layout_file.h"
#include "site/document.h"
#include "site/links.h"
#include "site/page_work.h"
#include "text/list_form.h"
#include "text/unicode.h"

namespace folvanta::fuzz {
namespace {

// Where a download page is fetched from, as the download screen builds it.
constexpr std::string_view download_address = "https://localhost:8443/download/1.html";

// Entries (and item links of a block) read in full, each kind: a screen reads the one the user
// picks, and nested entries would make a page's reading quadratic without finding more.
constexpr std::size_t entries_read = 8;

// The layout the program ships: the queries every screen makes.
const site_layout& shipped() {
  return built_in_layout();
}

// Every result in one list, so that two readings of the same elements can be compared.
using transcript = std::vector<std::string>;

enum class entry_kind { category_block, download_entry, listing_entry, latest_entry };

struct kept_element {
  element entry;
  entry_kind kind;
  transcript first_reading;
};

bool is_inside(const xmlNode* node, const xmlNode* ancestor) {
  for (const xmlNode* up = node->parent; up != nullptr; up = up->parent) {
    if (up == ancestor) return true;
  }
  return false;
}

// What the text functions then make of page text is checked on any bytes by fuzz_text.
void check_texts(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    check(text.find('\0') == std::string::npos, "a text holds no NUL", text);
  }
}

// Runs a text query, checks its result and records it.
std::vector<std::string> texts(const element& context, std::string_view xpath, transcript& out) {
  std::vector<std::string> found = query_texts(context, xpath);
  check_texts(found);
  out.push_back(std::string(xpath) + ":" + std::to_string(found.size()));
  out.insert(out.end(), found.begin(), found.end());
  return found;
}

// Runs a query as a screen that wants only its first text does.
std::string first(const element& context, std::string_view xpath, transcript& out) {
  const std::vector<std::string> all = texts(context, xpath, out);
  std::string found = first_text(context, xpath);
  check(found == (all.empty() ? std::string() : all.front()), "first_text is the first text",
        xpath);
  return found;
}

// Runs an element query: elements of the same document, inside the context, in document order.
std::vector<element> elements(const element& context, std::string_view xpath, transcript& out) {
  std::vector<element> found = query_elements(context, xpath);
  const xmlNode* previous = nullptr;
  for (const element& e : found) {
    check(e.node() != nullptr && e.node()->type == XML_ELEMENT_NODE, "an element node", xpath);
    check(e.owner() == context.owner() && e.node()->doc == e.owner().get(),
          "an element of the queried document", xpath);
    check(is_inside(e.node(), context.node()), "an element inside the context", xpath);
    if (previous != nullptr) {
      check(xmlXPathCmpNodes(const_cast<xmlNode*>(previous), e.node()) == 1,
            "elements in document order", xpath);
    }
    previous = e.node();
  }
  out.push_back(std::string(xpath) + ":" + std::to_string(found.size()));
  return found;
}

std::span<const element> first_few(const std::vector<element>& found) {
  return std::span(found).first(std::min(found.size(), entries_read));
}

void check_address(const std::vector<std::string>& addresses, std::string_view xpath) {
  check(addresses.size() <= 1, "an element has at most one such attribute", xpath);
}

// A category block: each item link's address and text, then the block's "more" link.
void read_block(const element& block, transcript& out) {
  const std::vector<element> links = elements(block, shipped().home_books, out);
  for (const element& link : first_few(links)) {
    check_address(texts(link, shipped().home_book_link, out), shipped().home_book_link);
    first(link, shipped().home_book_title, out);
  }
  texts(block, shipped().home_more_links, out);
}

// A download entry: its label as the menu lists it, and its link as opening it resolves that.
void read_download(const element& entry, transcript& out) {
  const std::string labels = list_form(texts(entry, shipped().downloads_label, out));
  check(is_valid_utf8(labels), "a list of labels is valid UTF-8", labels);
  const std::string link = first(entry, shipped().downloads_link, out);
  const std::optional<std::string> address = parse_web_address(link, download_address);
  check_web_result(address, link);
  out.push_back(address.value_or("(none)"));
}

// The per-entry queries of one kind, as the screen that shows such entries makes them.
transcript read_entry(const element& entry, entry_kind kind) {
  transcript out;
  switch (kind) {
    case entry_kind::category_block:
      read_block(entry, out);
      break;
    case entry_kind::download_entry:
      read_download(entry, out);
      break;
    case entry_kind::listing_entry:
      first(entry, shipped().listing_book_title, out);
      first(entry, shipped().listing_book_link, out);
      break;
    case entry_kind::latest_entry:
      first(entry, shipped().latest_book_title, out);
      first(entry, shipped().latest_book_link, out);
      break;
  }
  return out;
}

void read_entries(const element& root, std::string_view xpath, entry_kind kind,
                  std::vector<kept_element>& keep) {
  transcript ignored;
  const std::vector<element> entries = elements(root, xpath, ignored);
  for (const element& entry : first_few(entries)) {
    keep.push_back({entry, kind, read_entry(entry, kind)});
  }
}

// Every query of every screen on the page; the entries found are added to `keep`.
void read_page(const document& page, std::vector<kept_element>& keep) {
  const element root = page.root();
  transcript ignored;
  texts(root, shipped().home_category_titles, ignored);
  read_entries(root, shipped().home_category_blocks, entry_kind::category_block, keep);
  for (const std::string& paragraph : texts(root, shipped().book_description, ignored)) {
    check(strip(paragraph).size() <= paragraph.size(), "strip never grows", paragraph);
  }
  texts(root, shipped().book_size, ignored);
  texts(root, shipped().book_title, ignored);
  texts(root, shipped().book_download_links, ignored);
  read_entries(root, shipped().downloads_entries, entry_kind::download_entry, keep);
  read_entries(root, shipped().listing_books, entry_kind::listing_entry, keep);
  read_entries(root, shipped().latest_books, entry_kind::latest_entry, keep);
}

void check_empty_document(const document& page) {
  check(page.root().node() == nullptr, "the empty document has no root");
  std::vector<kept_element> keep;
  read_page(page, keep);
  check(keep.empty(), "the empty document has no entries");
}

// How deep the page's elements nest, walked without recursion.
int deepest_element(const document& page) {
  int deepest = 0;
  int depth = 0;
  const xmlNode* node = page.root().node();
  while (node != nullptr) {
    if (node->type == XML_ELEMENT_NODE) deepest = std::max(deepest, depth + 1);
    if (node->children != nullptr) {
      node = node->children;
      ++depth;
      continue;
    }
    while (node != nullptr && node->next == nullptr) {
      node = node->parent;
      --depth;
      if (depth < 0) node = nullptr;
    }
    if (node != nullptr) node = node->next;
  }
  return deepest;
}

}  // namespace
}  // namespace folvanta::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlInitParser();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace folvanta::fuzz;
  // Read within a page's bounds, as the program reads every page: its budget of XPath operations
  // is what keeps a hostile page's queries short, and the deadline is far off.
  constexpr std::chrono::seconds deadline(60);
  const folvanta::page_work work(folvanta::page_work::clock::now() + deadline, deadline);
  std::vector<kept_element> keep;
  {
    const std::string text = expand_shape(as_text(data, size));
    const folvanta::document page = folvanta::parse_page(text);
    if (page.empty()) {
      check_empty_document(page);
      return 0;
    }
    check(deepest_element(page) <= folvanta::deepest_nesting + 1, "the tree keeps to its depth");
    read_page(page, keep);
  }
  // Only the kept elements own the document now; reading them again must give the same results.
  for (const kept_element& kept : keep) {
    check(read_entry(kept.entry, kept.kind) == kept.first_reading,
          "an element reads the same after its document is dropped");
  }
  return 0;
}
