/*
 * Builds a two-level chain in memory and writes it out as PEM. A self-signed authority comes
 * first, because the server certificate takes its issuer name and authority key identifier from it
 * and is signed with its key. Each certificate goes through the same steps: new key, unsigned
 * certificate, extensions, signature. OpenSSL objects are held by owning pointers, so a failed
 * check, which throws, still releases them.
 */
#include "test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace orv::test {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key NewKey() {
  Key key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context tells OpenSSL which certificates to read: "hash" is computed from the subject's
  // public key, "keyid" is copied from the issuer. The key must therefore be set before this is
  // called.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "extension");
  // The certificate stores its own copy, so ext is still ours to free.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// An unsigned certificate for key, issued by issuer (by itself when issuer is null).
Cert NewCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, long serial) {
  Cert cert(X509_new());
  Check(cert != nullptr, "certificate");
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago, so a small clock difference does not make it "not yet valid", until
  // 86400 seconds from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

void Sign(X509* cert, EVP_PKEY* key) { Check(X509_sign(cert, key, EVP_sha256()) > 0, "signature"); }

void WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  std::unique_ptr<std::FILE, FileClose> f(std::fopen(path.c_str(), "wb"));
  Check(f != nullptr, "file");
  if (cert) Check(PEM_write_X509(f.get(), cert) == 1, "PEM certificate");
  // The null cipher writes the key unencrypted, so it loads without a passphrase.
  if (key) Check(PEM_write_PrivateKey(f.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "PEM key");
}

}  // namespace

TestCertificates MakeTestCertificates(const std::string& folder, const std::vector<std::string>& dnsNames,
                                      const std::vector<std::string>& ipAddresses) {
  const Key caKey = NewKey();
  const Cert ca = NewCertificate(caKey.get(), "Orv Test CA", nullptr, 1);
  AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Must be present before the server's "keyid" extension is built, which looks it up in this
  // certificate.
  AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  Sign(ca.get(), caKey.get());

  const Key serverKey = NewKey();
  const Cert server = NewCertificate(serverKey.get(), "Orv Test Server", ca.get(), 2);
  std::string names;
  for (const auto& n : dnsNames) names += (names.empty() ? "DNS:" : ",DNS:") + n;
  for (const auto& ip : ipAddresses) names += (names.empty() ? "IP:" : ",IP:") + ip;
  AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
  AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid");
  // Skipped when both lists are empty, as OpenSSL cannot build the extension from an empty value.
  if (!names.empty()) AddExtension(server.get(), ca.get(), NID_subject_alt_name, names);
  // Signed last, because the signature covers the extensions, and with the authority's key rather
  // than the server's own.
  Sign(server.get(), caKey.get());

  TestCertificates out{folder + "/ca.pem", folder + "/server.pem", folder + "/server.key"};
  WritePem(out.caFile, ca.get(), nullptr);
  WritePem(out.certFile, server.get(), nullptr);
  WritePem(out.keyFile, nullptr, serverKey.get());
  return out;
}

}  // namespace orv::test
