/*
 * Makes a certificate authority and a server certificate signed by it, both in memory, and turns
 * certificates and keys into PEM text and back. make_authority takes two unsigned identities from
 * make_identity, each with its own key, and gives each an issuer, extensions and, last, a
 * signature, because the signature covers everything set before it. Failures seen by check become
 * exceptions, while the two PEM readers return null instead.
 */
#include "tls_identity.h"

#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace folvanta::tls {
namespace {

struct bio_deleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using bio_ptr = std::unique_ptr<BIO, bio_deleter>;

// Takes a bool because OpenSSL's calls signal success differently: callers compare with 1, with >
// 0 or with null first.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL failed to ") + what);
}

// The context tells OpenSSL whose certificate is extended and who issues it; a value such as
// "hash" is worked out from the subject's public key, so that key must be set already.
void add_extension(X509& certificate, X509& issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, &issuer, &certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  check(extension != nullptr, "make a certificate extension");
  // The certificate gets its own copy, appended at the end (-1). Ours is therefore freed whatever
  // the result, and before check, whose throw would otherwise leak it.
  const int added = X509_add_ext(&certificate, extension, -1);
  X509_EXTENSION_free(extension);
  check(added == 1, "add a certificate extension");
}

identity make_identity(const char* common_name, long serial) {
  identity made{key_ptr(EVP_EC_gen("P-256")), certificate_ptr(X509_new())};
  check(made.key && made.certificate, "make a key");
  X509* certificate = made.certificate.get();
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  check(X509_set_version(certificate, 2) == 1, "set the version");
  check(ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial) == 1, "set the serial");
  // Validity starts a day in the past, so a client whose clock runs a few hours behind still
  // accepts the certificate.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -24L * 60 * 60);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 10L * 365 * 24 * 60 * 60);
  check(X509_set_pubkey(certificate, made.key.get()) == 1, "set the public key");
  // This name belongs to the certificate: entries added to it land there directly, and it must not
  // be freed.
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  return made;
}

}  // namespace

authority make_authority(const std::vector<std::string>& subject_alt_names) {
  // Both certificates end up with the same issuer, so their serials must differ.
  authority made{make_identity("Folvanta Sample CA", 1), make_identity("localhost", 2)};
  X509* ca = made.ca.certificate.get();
  X509* server = made.server.certificate.get();

  check(X509_set_issuer_name(ca, X509_get_subject_name(ca)) == 1, "name the issuer");
  add_extension(*ca, *ca, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(*ca, *ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(*ca, *ca, NID_subject_key_identifier, "hash");
  // X509_sign returns the signature's length rather than 1, hence the > 0.
  check(X509_sign(ca, made.ca.key.get(), EVP_sha256()) > 0, "sign the CA");

  std::string names;
  for (const std::string& alt_name : subject_alt_names) {
    names += (names.empty() ? "" : ",") + alt_name;
  }
  check(X509_set_issuer_name(server, X509_get_subject_name(ca)) == 1, "name the issuer");
  add_extension(*server, *ca, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(*server, *ca, NID_ext_key_usage, "serverAuth");
  if (!names.empty()) add_extension(*server, *ca, NID_subject_alt_name, names);
  check(X509_sign(server, made.ca.key.get(), EVP_sha256()) > 0, "sign the server certificate");
  return made;
}

std::string certificate_pem(const X509& certificate) {
  bio_ptr bio(BIO_new(BIO_s_mem()));
  check(bio && PEM_write_bio_X509(bio.get(), const_cast<X509*>(&certificate)) == 1,
        "write a certificate");
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  // The data still belongs to the BIO and has no terminating zero, so it is copied by length
  // before the BIO is freed.
  return std::string(data, static_cast<std::size_t>(length));
}

std::string key_pem(const EVP_PKEY& key) {
  bio_ptr bio(BIO_new(BIO_s_mem()));
  // With no cipher given, the key is written unencrypted, and read_key_pem needs no passphrase.
  check(bio && PEM_write_bio_PrivateKey(bio.get(), const_cast<EVP_PKEY*>(&key), nullptr, nullptr, 0,
                                        nullptr, nullptr) == 1,
        "write a key");
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

certificate_ptr read_certificate_pem(const std::string& pem) {
  // The BIO reads straight from pem's buffer without copying it, so pem must outlive it.
  bio_ptr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  return certificate_ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

key_ptr read_key_pem(const std::string& pem) {
  bio_ptr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  return key_ptr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

}  // namespace folvanta::tls
