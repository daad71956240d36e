/*
 * Builds the EPUB's container, style sheet, cover page, package document and both tables of
 * contents as strings. The documents agree through shared helpers: page_id and page_file_name name
 * a page, cover_image_name names the image, and toc_tree gives the entries for both tables of
 * contents. A section is known by its index, and metadata.first_page is added wherever a page's id
 * or path is made from it. The pages must be stored under these names, since the manifest and the
 * links point to them.
 */
#include "ebook/package_documents.h"

#include <algorithm>
#include <cstdio>

#include "ebook/xhtml.h"

namespace folvanta::ebook {
namespace {

std::string escaped(std::string_view text) {
  std::string out;
  page_text page(&out);
  page.append_escaped(text);
  return out;
}

// Turns a zero-based index into a one-based id: 0 gives c00001 and 41 gives c00042. The leading
// letter is needed because an XML id may not start with a digit. Five digits are a minimum, so
// index 99999 gives c100000, which still fits the buffer.
std::string page_id(std::size_t index) {
  char id[16];
  std::snprintf(id, sizeof id, "c%05zu", index + 1);
  return id;
}

// One entry of the table of contents and the entries under it: a volume's chapters.
struct toc_entry {
  // Index into `sections`, without first_page.
  std::size_t page;
  std::vector<toc_entry> children;
};

// The table of contents in reading order, chapters under their volume: the one tree that the
// nav document and the NCX are both written from.
std::vector<toc_entry> toc_tree(const std::vector<section>& sections) {
  std::vector<toc_entry> tree;
  // While this is true, the last entry of the tree is a volume, so tree.back() below is valid and
  // is the right parent.
  bool volume_open = false;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const section& page = sections[i];
    if (page.kind == section_kind::volume) {
      tree.push_back({i, {}});
      volume_open = true;
    } else if (page.in_volume && volume_open) {
      tree.back().children.push_back({i, {}});
    } else {
      tree.push_back({i, {}});
      // Any page outside a volume closes it, a contents list included. A later page marked
      // in_volume then stands at the top level, because hanging it under the earlier volume would
      // break the reading order.
      volume_open = false;
    }
  }
  return tree;
}

void write_nav_entries(std::string& nav, const std::vector<toc_entry>& entries,
                       const std::vector<section>& sections, const book_metadata& metadata) {
  for (const toc_entry& entry : entries) {
    nav += "<li><a href=\"" + page_file_name(entry.page + metadata.first_page) + "\">" +
           escaped(sections[entry.page].title) + "</a>";
    // A list in the nav document must hold at least one item, so an entry without children gets no
    // inner list.
    if (!entry.children.empty()) {
      nav += "\n<ol>\n";
      write_nav_entries(nav, entry.children, sections, metadata);
      nav += "</ol>\n";
    }
    nav += "</li>\n";
  }
}

void write_ncx_points(std::string& ncx, const std::vector<toc_entry>& entries,
                      const std::vector<section>& sections, const book_metadata& metadata) {
  for (const toc_entry& entry : entries) {
    // The tree is walked parent first, so these numbers rise by one through the document, as
    // playOrder needs. They leave out first_page, which affects only the file name: with
    // first_page 2, section 0 has order 1 and the file text/c00003.xhtml.
    const std::string order = std::to_string(entry.page + 1);
    ncx += "<navPoint id=\"p" + order + "\" playOrder=\"" + order + "\"><navLabel><text>" +
           escaped(sections[entry.page].title) + "</text></navLabel><content src=\"" +
           page_file_name(entry.page + metadata.first_page) + "\"/>";
    if (!entry.children.empty()) {
      ncx += "\n";
      write_ncx_points(ncx, entry.children, sections, metadata);
    }
    ncx += "</navPoint>\n";
  }
}

}  // namespace

std::string container_document() {
  // Readers start from this document and follow full-path, so the package document must be stored
  // as OEBPS/content.opf.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
         "<rootfiles>\n"
         "<rootfile full-path=\"OEBPS/content.opf\" "
         "media-type=\"application/oebps-package+xml\"/>\n"
         "</rootfiles>\n"
         "</container>\n";
}

// The reader's own font and size; only the indent, spacing and headings are set.
std::string style_sheet() {
  return "p {\n  text-indent: 2em;\n  line-height: 1.6;\n  margin: 0 0 0.4em 0;\n}\n"
         "h1, h2 {\n  text-align: center;\n  line-height: 1.4;\n  margin: 1em 0;\n}\n";
}

std::string cover_image_name(std::string_view media_type) {
  if (media_type == "image/png") return "images/cover.png";
  if (media_type == "image/gif") return "images/cover.gif";
  // Every other type ends up here, an empty one included; callers that need to know whether there
  // is a cover test cover_type themselves.
  return "images/cover.jpg";
}

std::string cover_page(const book_metadata& metadata) {
  // The page brings its own style and does not use style.css. Its image path is relative, so it
  // must lie in the directory that holds images/.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"" +
         metadata.language + "\" lang=\"" + metadata.language + "\">\n<head>\n<title>" +
         escaped(metadata.title) +
         "</title>\n<style>body { margin: 0; text-align: center; } img { max-width: 100%; "
         "max-height: 100%; }</style>\n</head>\n<body>\n<div><img src=\"" +
         cover_image_name(metadata.cover_type) + "\" alt=\"" + escaped(metadata.title) +
         "\"/></div>\n</body>\n</html>\n";
}

std::string page_file_name(std::size_t index) {
  // The path is relative to the package document's directory. The nav document and the NCX use it
  // unchanged, so they must lie in that directory too.
  return "text/" + page_id(index) + ".xhtml";
}

std::string package_document(const book_metadata& metadata, const std::vector<section>& sections) {
  // unique-identifier refers to the dc:identifier element by its id, book-id, so the two must
  // change together.
  std::string opf =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
      "unique-identifier=\"book-id\" xml:lang=\"" +
      metadata.language +
      "\">\n"
      "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
      "<dc:identifier id=\"book-id\">" +
      metadata.identifier + "</dc:identifier>\n<dc:title>" + escaped(metadata.title) +
      "</dc:title>\n";
  if (!metadata.author.empty())
    opf += "<dc:creator>" + escaped(metadata.author) + "</dc:creator>\n";
  if (!metadata.description.empty()) {
    opf += "<dc:description>" + escaped(metadata.description) + "</dc:description>\n";
  }
  opf += "<dc:language>" + metadata.language + "</dc:language>\n";
  if (!metadata.series.empty()) {
    // EPUB 3's collection, and the older calibre names that many readers group by.
    opf += "<meta property=\"belongs-to-collection\" id=\"series\">" + escaped(metadata.series) +
           "</meta>\n<meta refines=\"#series\" property=\"collection-type\">series</meta>\n"
           "<meta refines=\"#series\" property=\"group-position\">" +
           std::to_string(metadata.series_index) +
           "</meta>\n<meta name=\"calibre:series\" content=\"" + escaped(metadata.series) +
           "\"/>\n<meta name=\"calibre:series_index\" content=\"" +
           std::to_string(metadata.series_index) + "\"/>\n";
  }
  // The cover is marked twice: this older form points to the manifest id cover-image, while EPUB 3
  // readers go by the item's cover-image property.
  if (!metadata.cover_type.empty()) opf += "<meta name=\"cover\" content=\"cover-image\"/>\n";
  opf += "<meta property=\"dcterms:modified\">" + metadata.modified +
         "</meta>\n</metadata>\n<manifest>\n"
         "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
         "properties=\"nav\"/>\n"
         "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
         "<item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n";
  // An empty cover_type means no cover. The meta above, these items and the spine entry below
  // depend on the same test, since a reference without its item would point to nothing.
  if (!metadata.cover_type.empty()) {
    opf += "<item id=\"cover-image\" href=\"" + cover_image_name(metadata.cover_type) +
           "\" media-type=\"" + metadata.cover_type +
           "\" properties=\"cover-image\"/>\n"
           "<item id=\"cover\" href=\"cover.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
  }
  for (std::size_t i = 0; i < sections.size(); ++i) {
    opf += "<item id=\"" + page_id(i + metadata.first_page) + "\" href=\"" +
           page_file_name(i + metadata.first_page) + "\" media-type=\"application/xhtml+xml\"/>\n";
  }
  // The toc attribute names the manifest id of the NCX, for readers that do not use the nav
  // document.
  opf += "</manifest>\n<spine toc=\"ncx\">\n";
  if (!metadata.cover_type.empty()) opf += "<itemref idref=\"cover\"/>\n";
  // The spine sets the reading order, so the sections go in as they come. Each idref must be made
  // just like the manifest id, first_page included.
  for (std::size_t i = 0; i < sections.size(); ++i) {
    opf += "<itemref idref=\"" + page_id(i + metadata.first_page) + "\"/>\n";
  }
  opf += "</spine>\n</package>\n";
  return opf;
}

std::string navigation_document(const book_metadata& metadata,
                                const std::vector<section>& sections) {
  std::string nav =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE html>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" "
      "xml:lang=\"" +
      metadata.language + "\" lang=\"" + metadata.language +
      "\">\n<head>\n<title>目录</title>\n</head>\n<body>\n"
      "<nav epub:type=\"toc\" id=\"toc\">\n<h1>目录</h1>\n<ol>\n";
  // The surrounding nav element is what readers look for, by its epub:type of toc; the entries
  // fill its one outer list.
  write_nav_entries(nav, toc_tree(sections), sections, metadata);
  nav += "</ol>\n</nav>\n</body>\n</html>\n";
  return nav;
}

std::string ncx_document(const book_metadata& metadata, const std::vector<section>& sections) {
  const std::vector<toc_entry> tree = toc_tree(sections);
  // Only top-level entries ever get children, so the depth is 2 at most. A volume with no chapters
  // under it is a plain entry and leaves the depth at 1.
  const bool has_volumes = std::any_of(
      tree.begin(), tree.end(), [](const toc_entry& entry) { return !entry.children.empty(); });
  // dtb:uid must equal the package's dc:identifier, so both are written from metadata.identifier.
  // The two page counts are 0 because the book has no print page numbers to list.
  std::string ncx =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" xml:lang=\"" +
      metadata.language +
      "\">\n<head>\n"
      "<meta name=\"dtb:uid\" content=\"" +
      metadata.identifier + "\"/>\n<meta name=\"dtb:depth\" content=\"" +
      (has_volumes ? "2" : "1") +
      "\"/>\n"
      "<meta name=\"dtb:totalPageCount\" content=\"0\"/>\n"
      "<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n"
      "</head>\n<docTitle><text>" +
      escaped(metadata.title) + "</text></docTitle>\n<navMap>\n";
  write_ncx_points(ncx, tree, sections, metadata);
  ncx += "</navMap>\n</ncx>\n";
  return ncx;
}

}  // namespace folvanta::ebook
