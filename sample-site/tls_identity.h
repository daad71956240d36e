#pragma once

#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace folvanta::tls {

struct key_deleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct certificate_deleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using key_ptr = std::unique_ptr<EVP_PKEY, key_deleter>;
using certificate_ptr = std::unique_ptr<X509, certificate_deleter>;

// A certificate with its private key.
struct identity {
  key_ptr key;
  certificate_ptr certificate;
};

// A fresh certificate authority and a server identity that it signed, P-256 keys throughout.
struct authority {
  identity ca;
  identity server;
};

// `subject_alt_names` in OpenSSL's notation, such as "IP:127.0.0.1" or "DNS:localhost".
// Throws std::runtime_error when OpenSSL fails.
authority make_authority(const std::vector<std::string>& subject_alt_names);

std::string certificate_pem(const X509& certificate);
std::string key_pem(const EVP_PKEY& key);
// Reads back what certificate_pem and key_pem wrote; null when the text holds none.
certificate_ptr read_certificate_pem(const std::string& pem);
key_ptr read_key_pem(const std::string& pem);

}  // namespace folvanta::tls
