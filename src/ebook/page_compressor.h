#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ebook/outline.h"

namespace folvanta::ebook {

// One page, made and deflated, with what the ZIP entry's headers say of it.
struct compressed_page {
  std::string deflated;  // raw deflate, as a ZIP entry holds it
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  std::uint64_t compressed_size = 0;
  std::size_t characters = 0;  // of the book's text on the page, blanks not counted
  bool ready = false;
};

// A document deflated whole, with its CRC and sizes.
compressed_page deflate_document(std::string_view data);

// Thrown when the reader stopped the conversion (Ctrl+C).
class conversion_stopped : public std::runtime_error {
 public:
  conversion_stopped() : std::runtime_error("已中断") {}
};

// Makes and deflates the book's pages on worker threads, in order and a few pages ahead of the
// ZIP writer, which takes them one after the other: both cores work while memory holds only
// the pages between the writer and the workers.
class page_compressor {
 public:
  // `stop_requested`, when set, is asked before each page is made.
  page_compressor(const std::vector<section>& sections, std::string_view language,
                  std::function<bool()> stop_requested = {});
  ~page_compressor();
  page_compressor(const page_compressor&) = delete;
  page_compressor& operator=(const page_compressor&) = delete;

  // Page `index`, once it is ready; rethrows what stopped a worker.
  const compressed_page& wait(std::size_t index);
  // The writer is done with the pages up to `index`: their data can go.
  void release(std::size_t index);

 private:
  void work();
  compressed_page make(std::size_t index) const;

  const std::vector<section>& sections_;
  std::string language_;
  std::function<bool()> stop_requested_;
  std::vector<compressed_page> pages_;
  std::mutex mutex_;
  std::condition_variable page_ready_;
  std::condition_variable room_ahead_;
  std::size_t next_to_make_ = 0;
  std::size_t released_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> workers_;
};

}  // namespace folvanta::ebook
