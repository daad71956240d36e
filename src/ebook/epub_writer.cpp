#include "ebook/epub_writer.h"

#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <stdexcept>

#include <zip.h>

#include "ebook/package_documents.h"
#include "ebook/page_compressor.h"

namespace folvanta::ebook {
namespace {

// One section's page as libzip asks for it: its figures, then its deflated bytes, which the
// compressor made ahead and which go into the archive as they are.
struct page_source {
  page_compressor* pages = nullptr;
  std::size_t index = 0;
  std::size_t read = 0;
  zip_error_t error{};
};

zip_int64_t serve_page(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& source = *static_cast<page_source*>(state);
  try {
    switch (command) {
      case ZIP_SOURCE_OPEN:
        source.pages->wait(source.index);
        source.read = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        const std::string& deflated = source.pages->wait(source.index).deflated;
        const std::size_t count = std::min<std::size_t>(length, deflated.size() - source.read);
        std::memcpy(data, deflated.data() + source.read, count);
        source.read += count;
        return static_cast<zip_int64_t>(count);
      }
      case ZIP_SOURCE_CLOSE:
        source.pages->release(source.index);
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source.error);
        if (stat == nullptr) return -1;
        const compressed_page& page = source.pages->wait(source.index);
        zip_stat_init(stat);
        stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        stat->size = page.size;
        stat->comp_size = page.compressed_size;
        stat->comp_method = ZIP_CM_DEFLATE;
        stat->crc = page.crc;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source.error, data, length);
      case ZIP_SOURCE_FREE:
        return 0;  // the sources live in write_epub until the archive is closed
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
      default:
        zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  } catch (const std::exception&) {
    zip_error_set(&source.error, ZIP_ER_MEMORY, 0);  // the only way a page cannot be made
    return -1;
  }
}

[[noreturn]] void fail(const std::filesystem::path& path, std::string_view reason) {
  throw std::runtime_error("无法写入 " + path.string() + ": " + std::string(reason));
}

// An archive being written; thrown away, leaving nothing behind, unless it is closed.
class archive {
 public:
  explicit archive(const std::filesystem::path& path) : path_(path) {
    int code = 0;
    zip_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (zip_ == nullptr) {
      zip_error_t error;
      zip_error_init_with_code(&error, code);
      const std::string reason = zip_error_strerror(&error);
      zip_error_fini(&error);
      fail(path, reason);
    }
  }
  ~archive() {
    if (zip_ != nullptr) zip_discard(zip_);
  }
  archive(const archive&) = delete;
  archive& operator=(const archive&) = delete;

  // `text` must live until close().
  void add_text(const char* name, std::string_view text, zip_int32_t method) {
    add(name, zip_source_buffer(zip_, text.data(), text.size(), 0), method);
  }
  void add_page(const char* name, page_source& source) {
    add(name, zip_source_function(zip_, serve_page, &source), ZIP_CM_DEFLATE);
  }

  void close() {
    if (zip_close(zip_) != 0) fail(path_, zip_strerror(zip_));
    zip_ = nullptr;
  }

 private:
  void add(const char* name, zip_source_t* source, zip_int32_t method) {
    if (source == nullptr) fail(path_, zip_strerror(zip_));
    const zip_int64_t index = zip_file_add(zip_, name, source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      fail(path_, zip_strerror(zip_));
    }
    if (zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index), method, 0) != 0) {
      fail(path_, zip_strerror(zip_));
    }
  }

  std::filesystem::path path_;
  zip_t* zip_ = nullptr;
};

}  // namespace

void write_epub(const std::filesystem::path& path, const book_metadata& metadata,
                const std::vector<section>& sections) {
  const std::string container = container_document();
  const std::string style = style_sheet();
  const std::string package = package_document(metadata, sections);
  const std::string navigation = navigation_document(metadata, sections);
  const std::string ncx = ncx_document(metadata, sections);

  page_compressor compressor(sections, metadata.language);
  std::deque<page_source> pages;  // stable addresses for libzip's callbacks; outlive `book`
  archive book(path);
  // Reading systems find the type in the first bytes: mimetype first, stored, no extra field.
  book.add_text("mimetype", mimetype_text, ZIP_CM_STORE);
  book.add_text("META-INF/container.xml", container, ZIP_CM_DEFLATE);
  book.add_text("OEBPS/content.opf", package, ZIP_CM_DEFLATE);
  book.add_text("OEBPS/nav.xhtml", navigation, ZIP_CM_DEFLATE);
  book.add_text("OEBPS/toc.ncx", ncx, ZIP_CM_DEFLATE);
  book.add_text("OEBPS/style.css", style, ZIP_CM_DEFLATE);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    page_source& source = pages.emplace_back();
    source.pages = &compressor;
    source.index = i;
    zip_error_init(&source.error);
    book.add_page(("OEBPS/" + page_file_name(i)).c_str(), source);
  }
  book.close();
  for (page_source& source : pages) zip_error_fini(&source.error);
}

}  // namespace folvanta::ebook
