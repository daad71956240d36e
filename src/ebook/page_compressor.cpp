/*
 * Turns the sections of a book into deflated pages on a few threads. Workers claim page numbers in
 * rising order, build and compress each page outside the lock, then store it in its slot and wake
 * whoever waits for it. One mutex guards the slots, the counters, the stop flag and the first
 * failure. The consumer must alternate waiting and releasing, since releases are what let workers
 * move on.
 */
#include "ebook/page_compressor.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include <memory>

#include <libdeflate.h>

#include "ebook/xhtml.h"

namespace folvanta::ebook {
namespace {

// libdeflate's fastest level: Chinese text gains little from the slower ones (about 2 % on the
// benchmark's novel), and libdeflate at it is about three times as fast as zlib's level 1.
constexpr int compression_level = 1;
// How far the workers may run ahead of the writer, in pages of at most 260 KB.
constexpr std::size_t pages_ahead = 8;

struct compressor_deleter {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

}  // namespace

compressed_page deflate_document(std::string_view data) {
  // One compressor per thread: making one costs more than deflating a small page.
  thread_local const std::unique_ptr<libdeflate_compressor, compressor_deleter> compressor(
      libdeflate_alloc_compressor(compression_level));
  if (!compressor) throw std::bad_alloc();
  compressed_page made;
  made.deflated.resize(libdeflate_deflate_compress_bound(compressor.get(), data.size()));
  const std::size_t size = libdeflate_deflate_compress(compressor.get(), data.data(), data.size(),
                                                       made.deflated.data(), made.deflated.size());
  // libdeflate returns 0 when the output does not fit; even empty input deflates to at least one
  // byte.
  if (size == 0) throw std::runtime_error("deflate failed");
  made.deflated.resize(size);
  made.deflated.shrink_to_fit();
  made.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, data.data(), data.size()));
  made.size = data.size();
  made.compressed_size = size;
  made.ready = true;
  return made;
}

// `sections` is kept by reference and must outlive this object; `language` is copied.
page_compressor::page_compressor(const std::vector<section>& sections, std::string_view language,
                                 std::function<bool()> stop_requested)
    : sections_(sections),
      language_(language),
      stop_requested_(std::move(stop_requested)),
      pages_(sections.size()) {
  // hardware_concurrency() may return 0 when the count is unknown. With 8 cores and 2 sections, 2
  // workers start; with no sections, one starts and returns at once.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t count =
      std::min<std::size_t>({cores, 4, std::max<std::size_t>(1, sections.size())});
  for (std::size_t i = 0; i < count; ++i) workers_.emplace_back(&page_compressor::work, this);
}

// A worker in the middle of a page finishes it before it sees the flag, so joining can take that
// long.
page_compressor::~page_compressor() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  room_ahead_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

compressed_page page_compressor::make(std::size_t index) const {
  // Runs on the worker threads without the lock, so the callback must bear concurrent calls.
  if (stop_requested_ && stop_requested_()) throw conversion_stopped();
  std::string xhtml;
  page_text page(&xhtml);
  const std::size_t characters = write_section_page(page, sections_[index], language_);
  compressed_page made = deflate_document(xhtml);
  made.characters = characters;
  return made;
}

void page_compressor::work() {
  for (;;) {
    std::unique_lock lock(mutex_);
    // With nothing released, pages 0 to 7 may be made; release(0) admits page 8.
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
      // make() throws with the lock not held, and failure_ needs it. Only the first failure is
      // kept.
      if (!lock.owns_lock()) lock.lock();
      if (!failure_) failure_ = std::current_exception();
    }
    page_ready_.notify_all();
  }
}

const compressed_page& page_compressor::wait(std::size_t index) {
  std::unique_lock lock(mutex_);
  // A page that is ready is handed out even after another has failed.
  page_ready_.wait(lock, [&] { return pages_[index].ready || failure_; });
  if (!pages_[index].ready) std::rethrow_exception(failure_);
  return pages_[index];
}

void page_compressor::release(std::size_t index) {
  {
    const std::lock_guard lock(mutex_);
    // Swapping gives the memory back, which clear() need not do; data from wait() is gone after
    // this.
    std::string().swap(pages_[index].deflated);
    released_ = std::max(released_, index + 1);
  }
  room_ahead_.notify_all();
}

}  // namespace folvanta::ebook
