/*
 * Computes a SHA-256 with Windows' CNG, which needs an algorithm provider and a hash object made
 * from it.
 */
#include "library/sha256.h"

#include <windows.h>

#include <bcrypt.h>

namespace folvanta {

sha256::sha256() {
  BCRYPT_ALG_HANDLE provider = nullptr;
  if (!BCRYPT_SUCCESS(
          BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    return;
  }
  provider_ = provider;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // If this fails, ok() is false but provider_ is already set, so the destructor still closes it.
  if (BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0))) state_ = hash;
}

sha256::~sha256() {
  if (state_ != nullptr) BCryptDestroyHash(state_);
  if (provider_ != nullptr) BCryptCloseAlgorithmProvider(provider_, 0);
}

void sha256::add(const char* bytes, std::size_t size) {
  // CNG takes at most 4 GiB at a time.
  while (size > 0) {
    // Pieces are at most 1 GiB, which fits a ULONG: 2.5 GiB goes in as 1, 1 and 0.5 GiB.
    const ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    BCryptHashData(state_, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes)), piece, 0);
    bytes += piece;
    size -= piece;
  }
}

sha256::digest sha256::finish() {
  digest out{};
  BCryptFinishHash(state_, out.data(), static_cast<ULONG>(out.size()), 0);
  return out;
}

}  // namespace folvanta
