#include "ebook/page_compressor.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include <zlib.h>

#include "ebook/xhtml.h"

namespace folvanta::ebook {
namespace {

// Deflate's fastest level: a 10 MB book stays within half a second, and Chinese text gains
// little from the slower levels (about 2 % on the benchmark's novel).
constexpr int compression_level = 1;
// How far the workers may run ahead of the writer, in pages of at most 260 KB.
constexpr std::size_t pages_ahead = 8;

std::string deflate_raw(std::string_view data) {
  z_stream stream{};
  // Negative window bits: raw deflate, without the zlib header a ZIP entry does not have.
  if (deflateInit2(&stream, compression_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::bad_alloc();
  }
  std::string deflated(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
  stream.avail_out = static_cast<uInt>(deflated.size());
  const int result = deflate(&stream, Z_FINISH);
  deflated.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return deflated;
}

}  // namespace

page_compressor::page_compressor(const std::vector<section>& sections, std::string_view language)
    : sections_(sections), language_(language), pages_(sections.size()) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t count =
      std::min<std::size_t>({cores, 4, std::max<std::size_t>(1, sections.size())});
  for (std::size_t i = 0; i < count; ++i) workers_.emplace_back(&page_compressor::work, this);
}

page_compressor::~page_compressor() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  room_ahead_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

compressed_page page_compressor::make(std::size_t index) const {
  std::string xhtml;
  page_text page(&xhtml);
  write_section_page(page, sections_[index], language_);
  compressed_page made;
  made.crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(xhtml.data()), static_cast<uInt>(xhtml.size())));
  made.size = xhtml.size();
  made.deflated = deflate_raw(xhtml);
  made.compressed_size = made.deflated.size();
  made.ready = true;
  return made;
}

void page_compressor::work() {
  for (;;) {
    std::unique_lock lock(mutex_);
    room_ahead_.wait(lock, [this] {
      return stopping_ || next_to_make_ >= pages_.size() || next_to_make_ < released_ + pages_ahead;
    });
    if (stopping_ || next_to_make_ >= pages_.size()) return;
    const std::size_t index = next_to_make_++;
    lock.unlock();
    try {
      compressed_page made = make(index);
      lock.lock();
      pages_[index] = std::move(made);
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      if (!failure_) failure_ = std::current_exception();
    }
    page_ready_.notify_all();
  }
}

const compressed_page& page_compressor::wait(std::size_t index) {
  std::unique_lock lock(mutex_);
  page_ready_.wait(lock, [&] { return pages_[index].ready || failure_; });
  if (!pages_[index].ready) std::rethrow_exception(failure_);
  return pages_[index];
}

void page_compressor::release(std::size_t index) {
  {
    const std::lock_guard lock(mutex_);
    std::string().swap(pages_[index].deflated);
    released_ = std::max(released_, index + 1);
  }
  room_ahead_.notify_all();
}

}  // namespace folvanta::ebook
