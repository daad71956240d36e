/*
 * Gives the server a TLS identity that survives restarts. A state directory holding both the
 * server certificate and its key is loaded and the pair checked; otherwise a new authority and
 * server identity are made and stored there. Each file goes through a temporary that is renamed
 * into place, and failures leave as exceptions that name a file or directory.
 */
#include "identity_store.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/x509.h>

namespace folvanta::sample {
namespace {

constexpr std::string_view ca_name = "ca.pem";
constexpr std::string_view certificate_name = "server.pem";
constexpr std::string_view key_name = "server-key.pem";
constexpr mode_t private_mode = 0600;
constexpr mode_t public_mode = 0644;

// Reads errno, so call it straight after the failing call, before anything else can overwrite it.
[[noreturn]] void fail_on_file(const std::filesystem::path& file, std::string_view doing) {
  throw std::system_error(errno, std::generic_category(),
                          "cannot " + std::string(doing) + " " + file.string());
}

class file_descriptor {
 public:
  explicit file_descriptor(int fd) : fd_(fd) {}
  file_descriptor(const file_descriptor&) = delete;
  file_descriptor& operator=(const file_descriptor&) = delete;
  ~file_descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, so that a failed close (a full disk can show there) is seen.
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

// A write may take only part of the text: if 1000 of 1700 bytes go out, the next turn starts at
// the remaining 700. An interrupted call is repeated with nothing removed.
void write_all(int fd, std::string_view text, const std::filesystem::path& file) {
  while (!text.empty()) {
    const auto written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) fail_on_file(file, "write");
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Written beside the target and renamed over it, so that a file is either whole or
// absent even if the program is stopped halfway; the mode is set before any byte of a
// key is written.
void write_file(const std::filesystem::path& target, std::string_view text, mode_t mode) {
  auto temporary = target;
  temporary += ".tmp";
  file_descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (fd.get() < 0) fail_on_file(temporary, "create");
  // The mode given to open is narrowed by the umask and ignored for a leftover .tmp file, so it is
  // set again here.
  if (::fchmod(fd.get(), mode) != 0) fail_on_file(temporary, "set the mode of");
  write_all(fd.get(), text, temporary);
  if (!fd.close()) fail_on_file(temporary, "write");
  std::filesystem::rename(temporary, target);
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail_on_file(file, "open");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void prepare_directory(const std::filesystem::path& dir) {
  // True only when the directory was created just now; one that already existed keeps its
  // permissions.
  if (std::filesystem::create_directories(dir)) {
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  }
}

stored_identity make_and_store(const std::filesystem::path& dir) {
  auto made = tls::make_authority({"DNS:localhost", "IP:127.0.0.1"});
  // The certificate goes last: its presence with the key's is what marks a finished set.
  write_file(dir / ca_name, tls::certificate_pem(*made.ca.certificate), public_mode);
  write_file(dir / key_name, tls::key_pem(*made.server.key), private_mode);
  write_file(dir / certificate_name, tls::certificate_pem(*made.server.certificate), public_mode);
  return {std::move(made.server), true};
}

stored_identity load(const std::filesystem::path& dir) {
  const auto certificate_file = dir / certificate_name;
  const auto key_file = dir / key_name;
  auto certificate = tls::read_certificate_pem(read_file(certificate_file));
  if (!certificate) throw std::runtime_error(certificate_file.string() + " holds no certificate");
  auto key = tls::read_key_pem(read_file(key_file));
  if (!key) throw std::runtime_error(key_file.string() + " holds no private key");
  // Each file can parse well and still belong to a different pair, so the match is tested before
  // the identity is handed out.
  if (X509_check_private_key(certificate.get(), key.get()) != 1) {
    throw std::runtime_error(key_file.string() + " is not the key of " + certificate_file.string());
  }
  return {tls::identity{std::move(key), std::move(certificate)}, false};
}

}  // namespace

stored_identity load_or_make_identity(const std::filesystem::path& state_dir) {
  prepare_directory(state_dir);
  // ca.pem plays no part in this choice: if it alone is gone, the stored pair is still loaded and
  // ca.pem is not rewritten.
  const bool stored = std::filesystem::exists(state_dir / certificate_name) &&
                      std::filesystem::exists(state_dir / key_name);
  return stored ? load(state_dir) : make_and_store(state_dir);
}

}  // namespace folvanta::sample
