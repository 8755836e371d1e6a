#pragma once
// A TLS server context for tests: a self-signed certificate made for "localhost" (name and subject
// alternative name), its key, and the certificate written to a temporary file that clients can trust.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

namespace qoz::test {

struct TTlsContext {
  SSL_CTX* ctx = nullptr;
  std::string certFile;
  bool Make() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!key || !cert) return false;
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "DNS:localhost");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    X509_EXTENSION* bc = X509V3_EXT_conf_nid(nullptr, &v3, NID_basic_constraints, "critical,CA:TRUE");
    X509_add_ext(cert, bc, -1);
    X509_EXTENSION_free(bc);
    X509_sign(cert, key, EVP_sha256());
    char path[] = "/tmp/qoz_tls_XXXXXX";
    const int tmp = mkstemp(path);
    if (tmp < 0) return false;
    FILE* f = fdopen(tmp, "w");
    PEM_write_X509(f, cert);
    fclose(f);
    certFile = path;
    ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    return true;
  }
  ~TTlsContext() {
    if (ctx) SSL_CTX_free(ctx);
    if (!certFile.empty()) std::remove(certFile.c_str());
  }
};

}  // namespace qoz::test
