/*
 * Builds a ZIP archive in one forward pass. Each add puts a local header and the data and
 * remembers the entry; finish then lists the remembered entries in the central directory and
 * closes with the end records. Everything goes through put, whose running offset_ supplies the
 * positions those records need. finish comes last and once, since it also flushes what is still
 * buffered.
 */
#include "ebook/zip_writer.h"

#include <stdexcept>
#include <system_error>

#include <libdeflate.h>

namespace folvanta::ebook {
namespace {

constexpr std::size_t buffer_size = 256 * 1024;
constexpr std::uint16_t version_needed = 20;                 // 2.0: deflate
constexpr std::uint16_t version_needed_64 = 45;              // 4.5: ZIP64 end records
constexpr std::uint16_t dos_date = (0 << 9) | (1 << 5) | 1;  // 1980-01-01: no clock in the book

// ZIP numbers are little-endian, whatever the machine: 0x04034b50 goes out through put32 as the
// bytes 50 4B 03 04.
void put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}
void put64(std::string& out, std::uint64_t value) {
  put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFF));
  put32(out, static_cast<std::uint32_t>(value >> 32));
}

[[noreturn]] void too_large() {
  throw std::runtime_error("EPUB 超过 4 GiB, 无法写入");
}

}  // namespace

void zip_writer::add_stored(std::string_view name, std::string_view data) {
  const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, data.data(), data.size()));
  add(name, data, 0, crc, data.size());
}

void zip_writer::add_deflated(std::string_view name, std::string_view deflated, std::uint32_t crc,
                              std::uint64_t size) {
  add(name, deflated, 8, crc, size);
}

void zip_writer::add(std::string_view name, std::string_view data, std::uint16_t method,
                     std::uint32_t crc, std::uint64_t size) {
  // Checked before the casts to 32 bits below. The limit itself is refused too, because 0xFFFFFFFF
  // in these fields tells a reader to look for a ZIP64 value.
  if (size >= 0xFFFFFFFFu || data.size() >= 0xFFFFFFFFu || offset_ >= 0xFFFFFFFFu) too_large();
  entry made{std::string(name),
             method,
             crc,
             static_cast<std::uint32_t>(data.size()),
             static_cast<std::uint32_t>(size),
             static_cast<std::uint32_t>(offset_)};
  std::string header;
  put32(header, 0x04034b50);
  put16(header, version_needed);
  put16(header, 0);  // flags
  put16(header, method);
  put16(header, 0);  // time
  put16(header, dos_date);
  put32(header, made.crc);
  put32(header, made.compressed_size);
  put32(header, made.size);
  put16(header, static_cast<std::uint16_t>(name.size()));
  put16(header, 0);  // no extra field: reading systems look for "mimetype" at byte 30
  header += name;
  put(header);
  put(data);
  // Listed only once header and data went through put, so an entry whose write threw is not in the
  // directory.
  entries_.push_back(std::move(made));
}

void zip_writer::finish() {
  const std::uint64_t directory_offset = offset_;
  for (const entry& item : entries_) {
    std::string record;
    put32(record, 0x02014b50);
    put16(record, version_needed);  // made by: MS-DOS attributes, version 2.0
    put16(record, version_needed);
    put16(record, 0);
    put16(record, item.method);
    put16(record, 0);
    put16(record, dos_date);
    put32(record, item.crc);
    put32(record, item.compressed_size);
    put32(record, item.size);
    put16(record, static_cast<std::uint16_t>(item.name.size()));
    put32(record, 0);  // extra field and comment lengths
    put32(record, 0);  // disk number and internal attributes
    put32(record, 0);  // external attributes
    // Where the entry's local header starts, taken in add before that header was put.
    put32(record, item.offset);
    record += item.name;
    put(record);
  }
  const std::uint64_t directory_size = offset_ - directory_offset;
  if (directory_offset >= 0xFFFFFFFFu || directory_size >= 0xFFFFFFFFu) too_large();
  // 0xFFFF is itself the mark for "see the ZIP64 record", so 65,534 entries is the most the
  // classic count can state.
  const bool zip64 = entries_.size() >= 0xFFFF;
  std::string end;
  if (zip64) {
    // The end records gather in a string and are put together at the bottom, so offset_ still is
    // the place where this first one will start.
    const std::uint64_t record_offset = offset_;
    put32(end, 0x06064b50);
    // Two 16-bit, two 32-bit and four 64-bit fields follow: 4 + 8 + 32 = 44.
    put64(end, 44);  // the size of the rest of this record
    put16(end, version_needed_64);
    put16(end, version_needed_64);
    put32(end, 0);
    put32(end, 0);
    put64(end, entries_.size());
    put64(end, entries_.size());
    put64(end, directory_size);
    put64(end, directory_offset);
    put32(end, 0x07064b50);  // the locator of the record above
    put32(end, 0);
    put64(end, record_offset);
    put32(end, 1);
  }
  const auto count = static_cast<std::uint16_t>(zip64 ? 0xFFFF : entries_.size());
  put32(end, 0x06054b50);
  put32(end, 0);  // disk numbers
  put16(end, count);
  put16(end, count);
  put32(end, static_cast<std::uint32_t>(directory_size));
  put32(end, static_cast<std::uint32_t>(directory_offset));
  put16(end, 0);
  put(end);
  flush();
}

// offset_ counts bytes as they are accepted, whether buffered or written. The buffer is flushed
// before a piece that would overfill it: 200 KiB held and 100 KiB more gives a flush, then a
// buffer of 100 KiB. A piece of buffer_size or more goes straight to the file, after that flush,
// so the order of bytes holds.
void zip_writer::put(std::string_view bytes) {
  offset_ += bytes.size();
  if (buffer_.size() + bytes.size() > buffer_size) flush();
  if (bytes.size() >= buffer_size) {
    if (const std::error_code error = file_.write(bytes)) throw std::system_error(error);
    return;
  }
  buffer_.append(bytes);
}

void zip_writer::flush() {
  if (buffer_.empty()) return;
  if (const std::error_code error = file_.write(buffer_)) throw std::system_error(error);
  buffer_.clear();
}

}  // namespace folvanta::ebook
