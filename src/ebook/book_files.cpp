/*
 * Opens a book for reading and puts finished EPUBs in place. On the reading side the checks run on
 * the open descriptor, and the text is then either read whole and decoded or converted piece by
 * piece. Reading goes on from the descriptor's current position and never rewinds, so one object
 * gives its contents once. On the writing side the data goes to a temporary file, which `publish`
 * renames to the destination and the destructor otherwise deletes.
 */
#include "ebook/book_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "ebook/ebook.h"
#include "ebook/large_buffer.h"

namespace folvanta::ebook {
namespace {

[[noreturn]] void cannot_read(const std::filesystem::path& file, const std::string& reason) {
  throw epub_error("无法读取 " + file.string() + ": " + reason);
}

[[noreturn]] void too_large(std::size_t limit) {
  throw epub_error("TXT 文件过大 (超过 " + std::to_string(limit) + " 字节)");
}

// ".NAME.3f9a1c07.part": hidden, and never a name a reader or a later run would take for a book.
std::filesystem::path temporary_name(const std::filesystem::path& destination) {
  // Each thread has its own generator, so no lock is needed. The suffix keeps 32 bits of each
  // number as eight hex digits: 14 characters and a terminator, within the 24.
  static thread_local std::mt19937_64 random(std::random_device{}());
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
  std::string name(1, '.');
  name += destination.filename().string();
  name += suffix;
  return destination.parent_path() / name;
}

}  // namespace

book_source::book_source(const std::filesystem::path& file, bool follow_links,
                         const std::optional<platform::file_identity>& expected, std::size_t limit)
    : file_(file), limit_(limit) {
  // Not blocking: a FIFO in the book's place would wait for a writer.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow_links ? 0 : O_NOFOLLOW);
  descriptor_ = ::open(file.c_str(), flags);
  if (descriptor_ < 0) {
    cannot_read(file, errno == ELOOP ? "这是一个链接" : std::strerror(errno));
  }
  struct stat status {};
  // fstat looks at the file already open, not at the path again, so a swap of the name after
  // `open` can't change what is checked here and read later.
  if (::fstat(descriptor_, &status) != 0) cannot_read(file, std::strerror(errno));
  if (S_ISDIR(status.st_mode)) cannot_read(file, "这是一个文件夹");
  if (expected && (static_cast<std::uint64_t>(status.st_dev) != expected->device ||
                   static_cast<std::uint64_t>(status.st_ino) != expected->file)) {
    cannot_read(file, "文件已被替换");
  }
  if (S_ISREG(status.st_mode)) {
    if (static_cast<std::uint64_t>(status.st_size) > limit) too_large(limit);
    // Stays 0 for a pipe or another file that is not regular, which sends the read methods to
    // their block by block path.
    size_hint_ = static_cast<std::size_t>(status.st_size);
  }
  // Reads block from now on, as they would on any file.
  ::fcntl(descriptor_, F_SETFL, ::fcntl(descriptor_, F_GETFL) & ~O_NONBLOCK);
}

book_source::~book_source() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::size_t book_source::read_into(char* data, std::size_t size) {
  std::size_t filled = 0;
  // One `read` may return less than asked, as a pipe often does, so this loops until the buffer is
  // full or the file ends. Callers take a short count as the end.
  while (filled < size) {
    const ssize_t count = ::read(descriptor_, data + filled, size - filled);
    if (count < 0) {
      if (errno == EINTR) continue;
      cannot_read(file_, std::strerror(errno));
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  return filled;
}

std::string book_source::read_all() {
  // Straight into the string at the size the file states: one copy of the book, written once.
  std::string bytes;
  reserve_large(bytes, size_hint_);
  read_rest(bytes);
  return bytes;
}

void book_source::read_rest(std::string& bytes) {
  const std::size_t had = bytes.size();
  if (size_hint_ > had) {
    bytes.resize(size_hint_);
    const std::size_t filled = had + read_into(bytes.data() + had, size_hint_ - had);
    // The file shrank after fstat: the zero bytes that `resize` added past the real end are cut
    // off.
    if (filled < bytes.size()) {
      bytes.resize(filled);
      return;
    }
  }
  // A file that grew since, or one with no size (a pipe): read on to its end.
  char block[65536];
  while (const std::size_t count = read_into(block, sizeof block)) {
    // The size check at opening can't cover these bytes, so the limit is tested before each
    // append.
    if (bytes.size() + count > limit_) too_large(limit_);
    bytes.append(block, count);
  }
}

decoded_text book_source::read_text() {
  // Enough for the encoding to show, and the room for each next piece of a converted text.
  constexpr std::size_t head_size = 1024 * 1024;
  if (size_hint_ > head_size) {
    std::string head(head_size, '\0');
    head.resize(read_into(head.data(), head_size));
    if (head.size() == head_size) {
      if (const auto encoding = encoding_from_head(head)) return read_converted(head, *encoding);
    }
    std::string bytes;
    reserve_large(bytes, size_hint_);
    // These bytes have left the descriptor already, so they go in front and `read_rest` goes on
    // behind them.
    bytes.append(head);
    head = std::string();
    read_rest(bytes);
    return decode_text(std::move(bytes));
  }
  return decode_text(read_all());
}

decoded_text book_source::read_converted(std::string& head, const std::string& encoding) {
  text_converter converter(encoding, size_hint_);
  converter.add(head);
  std::size_t total = head.size();
  // The head's room takes each next piece.
  for (std::size_t count = head.size(); count == head.size();) {
    // A piece shorter than the buffer is the last. For a 2.5 MiB file the loop reads 1 MiB, then
    // 0.5 MiB, and stops; for exactly 2 MiB it reads 1 MiB, then an empty piece.
    count = read_into(head.data(), head.size());
    total += count;
    if (total > limit_) too_large(limit_);
    converter.add(std::string_view(head).substr(0, count));
  }
  return converter.finish();
}

pending_epub::pending_epub(std::filesystem::path destination)
    : destination_(std::move(destination)) {
  std::error_code error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = temporary_name(destination_);
    file_ = platform::output_file::create_new(temporary_, error);
    // Only a taken name is worth another random one; an error such as a missing folder would come
    // back each time.
    if (error != std::errc::file_exists) break;
  }
  if (error) {
    temporary_.clear();
    throw epub_error("无法写入 " + destination_.string() + ": " + error.message());
  }
}

pending_epub::~pending_epub() {
  if (published_ || temporary_.empty()) return;
  file_.close();
  ::unlink(temporary_.c_str());
}

void pending_epub::publish(bool replace) {
  const auto fail = [&](const std::error_code& error) {
    throw epub_error(error == std::errc::file_exists
                         ? "已有同名文件 " + destination_.string()
                         : "无法写入 " + destination_.string() + ": " + error.message());
  };
  // Closed before the rename, so a write error that shows only at close leaves nothing new under
  // the final name.
  if (const std::error_code error = file_.close()) fail(error);
  if (replace) {
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
      fail({errno, std::generic_category()});
    }
  } else if (const std::error_code error =
                 platform::rename_without_replacing(temporary_, destination_)) {
    fail(error);
  }
  published_ = true;
}

void pending_epub::withdraw() {
  if (!published_) return;  // the temporary file goes with this object
  ::unlink(destination_.c_str());
  published_ = false;
  // With the path cleared, the destructor has nothing left to delete.
  temporary_.clear();
}

}  // namespace folvanta::ebook
