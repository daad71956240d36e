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

std::string page_id(std::size_t index) {
  char id[16];
  std::snprintf(id, sizeof id, "c%05zu", index + 1);
  return id;
}

// A section's place in the table of contents: top level, or under the volume before it.
bool nested(const section& page) {
  return page.in_volume && page.kind != section_kind::volume;
}

bool volume_has_chapters(const std::vector<section>& sections, std::size_t volume) {
  return volume + 1 < sections.size() && nested(sections[volume + 1]);
}

}  // namespace

std::string container_document() {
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

std::string page_file_name(std::size_t index) {
  return "text/" + page_id(index) + ".xhtml";
}

std::string package_document(const book_metadata& metadata, const std::vector<section>& sections) {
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
  opf += "<dc:language>" + metadata.language +
         "</dc:language>\n<meta property=\"dcterms:modified\">" + metadata.modified +
         "</meta>\n</metadata>\n<manifest>\n"
         "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
         "properties=\"nav\"/>\n"
         "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
         "<item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n";
  for (std::size_t i = 0; i < sections.size(); ++i) {
    opf += "<item id=\"" + page_id(i) + "\" href=\"" + page_file_name(i) +
           "\" media-type=\"application/xhtml+xml\"/>\n";
  }
  opf += "</manifest>\n<spine toc=\"ncx\">\n";
  for (std::size_t i = 0; i < sections.size(); ++i) {
    opf += "<itemref idref=\"" + page_id(i) + "\"/>\n";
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
  for (std::size_t i = 0; i < sections.size(); ++i) {
    nav += "<li><a href=\"" + page_file_name(i) + "\">" + escaped(sections[i].title) + "</a>";
    if (sections[i].kind == section_kind::volume && volume_has_chapters(sections, i)) {
      nav += "\n<ol>\n";
      continue;
    }
    nav += "</li>\n";
    if (nested(sections[i]) && (i + 1 == sections.size() || !nested(sections[i + 1]))) {
      nav += "</ol>\n</li>\n";
    }
  }
  nav += "</ol>\n</nav>\n</body>\n</html>\n";
  return nav;
}

std::string ncx_document(const book_metadata& metadata, const std::vector<section>& sections) {
  const bool has_volumes = std::any_of(sections.begin(), sections.end(), nested);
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
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::string order = std::to_string(i + 1);
    ncx += "<navPoint id=\"p" + order + "\" playOrder=\"" + order + "\"><navLabel><text>" +
           escaped(sections[i].title) + "</text></navLabel><content src=\"" + page_file_name(i) +
           "\"/>";
    if (sections[i].kind == section_kind::volume && volume_has_chapters(sections, i)) {
      ncx += "\n";
      continue;
    }
    ncx += "</navPoint>\n";
    if (nested(sections[i]) && (i + 1 == sections.size() || !nested(sections[i + 1]))) {
      ncx += "</navPoint>\n";
    }
  }
  ncx += "</navMap>\n</ncx>\n";
  return ncx;
}

}  // namespace folvanta::ebook
