#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_file.h"

namespace folvanta::ebook {

// A ZIP container written front to back into a file: no extra fields, names as given, the
// ZIP64 end records only when the entries outnumber what the classic record can count (a book
// of more than 65,535 pages). Entries of 4 GiB or more are refused.
class zip_writer {
 public:
  explicit zip_writer(platform::output_file& file) : file_(file) {}

  void add_stored(std::string_view name, std::string_view data);
  // `deflated` is raw DEFLATE of `size` bytes whose CRC-32 is `crc`.
  void add_deflated(std::string_view name, std::string_view deflated, std::uint32_t crc,
                    std::uint64_t size);
  // The central directory and the end records; then everything is in the file.
  void finish();

 private:
  struct entry {
    std::string name;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint32_t compressed_size;
    std::uint32_t size;
    std::uint32_t offset;
  };
  void add(std::string_view name, std::string_view data, std::uint16_t method, std::uint32_t crc,
           std::uint64_t size);
  void put(std::string_view bytes);
  void flush();

  platform::output_file& file_;
  std::string buffer_;
  std::uint64_t offset_ = 0;
  std::vector<entry> entries_;
};

}  // namespace folvanta::ebook
