/*
 * Computes a SHA-256 with OpenSSL's EVP calls, keeping one digest context in state_ from
 * constructor to destructor.
 */
#include "library/sha256.h"

#include <openssl/evp.h>

namespace folvanta {
namespace {

EVP_MD_CTX* context_of(void* state) {
  return static_cast<EVP_MD_CTX*>(state);
}

}  // namespace

sha256::sha256() {
  EVP_MD_CTX* const context = EVP_MD_CTX_new();
  if (context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
    // Freed here because state_ stays null on failure, which makes ok() false and leaves the
    // destructor nothing to free.
    EVP_MD_CTX_free(context);
    return;
  }
  state_ = context;
}

sha256::~sha256() {
  EVP_MD_CTX_free(context_of(state_));
}

void sha256::add(const char* bytes, std::size_t size) {
  EVP_DigestUpdate(context_of(state_), bytes, size);
}

sha256::digest sha256::finish() {
  digest out{};
  unsigned length = 0;
  EVP_DigestFinal_ex(context_of(state_), out.data(), &length);
  return out;
}

}  // namespace folvanta
