#pragma once

#include <array>
#include <cstddef>

namespace folvanta {

// A SHA-256 from the system's cryptography library: OpenSSL's libcrypto, which libcurl's TLS
// already brings, or Windows' CNG, whose libcurl uses Schannel instead. One file per system.
class sha256 {
 public:
  using digest = std::array<unsigned char, 32>;

  sha256();  // ok() says whether the library could start one
  ~sha256();
  sha256(const sha256&) = delete;
  sha256& operator=(const sha256&) = delete;

  bool ok() const { return state_ != nullptr; }
  void add(const char* bytes, std::size_t size);
  digest finish();

 private:
  [[maybe_unused]] void* provider_ = nullptr;  // Windows' algorithm handle; none with OpenSSL
  void* state_ = nullptr;
};

}  // namespace folvanta
