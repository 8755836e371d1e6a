// TLS client sessions through OpenSSL. One client context serves every session; it is made again
// when the trusted authorities change.
#include "sal/net/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <string>

#include "sal/net/socket.h"

namespace qoz::sal {

struct TTlsSession {
  SSL* ssl = nullptr;
};

namespace {

SSL_CTX* gContext = nullptr;
std::string gTrustFile;
bool gContextStale = true;
thread_local char gLastError[256] = "";

void NoteError(const char* what) {
  const unsigned long code = ERR_get_error();
  char reason[200] = "";
  if (code) ERR_error_string_n(code, reason, sizeof(reason));
  std::snprintf(gLastError, sizeof(gLastError), "%s%s%s", what, *reason ? ": " : "", reason);
  ERR_clear_error();
}

SSL_CTX* Context() {
  if (gContext && !gContextStale) return gContext;
  if (gContext) SSL_CTX_free(gContext);
  gContext = SSL_CTX_new(TLS_client_method());
  gContextStale = false;
  if (!gContext) return nullptr;
  SSL_CTX_set_min_proto_version(gContext, TLS1_2_VERSION);
  SSL_CTX_set_verify(gContext, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_default_verify_paths(gContext);
  if (!gTrustFile.empty() && SSL_CTX_load_verify_locations(gContext, gTrustFile.c_str(), nullptr) != 1)
    NoteError("trust file not read");
  // Partial writes keep the socket's send contract: a count of what went out.
  SSL_CTX_set_mode(gContext, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return gContext;
}

int Classify(SSL* ssl, int result) {
  if (result > 0) return result;
  switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE: return kSockWouldBlock;
    case SSL_ERROR_ZERO_RETURN: return 0;
    default: ERR_clear_error(); return kSockError;
  }
}

}  // namespace

void SetTlsTrustFile(const char* path) {
  gTrustFile = path ? path : "";
  gContextStale = true;
}

TTlsSession* TlsStart(int fd, const char* host) {
  SSL_CTX* context = Context();
  if (!context || fd < 0 || !host) return nullptr;
  SSL* ssl = SSL_new(context);
  if (!ssl) return nullptr;
  u32 numeric = 0;
  bool ok = SSL_set_fd(ssl, fd) == 1;
  if (ok && ParseIPv4(host, &numeric)) {
    // An address is checked against the certificate's IP entries; SNI carries names only.
    ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host) == 1;
  } else if (ok) {
    ok = SSL_set_tlsext_host_name(ssl, host) == 1 && SSL_set1_host(ssl, host) == 1;
  }
  if (!ok) {
    NoteError("session not set up");
    SSL_free(ssl);
    return nullptr;
  }
  SSL_set_connect_state(ssl);
  return new TTlsSession{ssl};
}

int TlsHandshake(TTlsSession* session) {
  if (!session) return -1;
  const int result = SSL_do_handshake(session->ssl);
  if (result == 1) return 1;
  const int error = SSL_get_error(session->ssl, result);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return 0;
  const long verify = SSL_get_verify_result(session->ssl);
  if (verify != X509_V_OK) {
    std::snprintf(gLastError, sizeof(gLastError), "certificate refused: %s", X509_verify_cert_error_string(verify));
    ERR_clear_error();
  } else {
    NoteError("handshake failed");
  }
  return -1;
}

int TlsRead(TTlsSession* session, void* buffer, int length) {
  if (!session || length < 0) return kSockError;
  if (length == 0) return kSockWouldBlock;
  return Classify(session->ssl, SSL_read(session->ssl, buffer, length));
}

int TlsWrite(TTlsSession* session, const void* data, int length) {
  if (!session || length < 0) return kSockError;
  if (length == 0) return 0;
  return Classify(session->ssl, SSL_write(session->ssl, data, length));
}

int TlsPending(TTlsSession* session) { return session ? SSL_pending(session->ssl) : 0; }

void TlsFree(TTlsSession* session) {
  if (!session) return;
  if (SSL_is_init_finished(session->ssl)) SSL_shutdown(session->ssl);
  SSL_free(session->ssl);
  ERR_clear_error();
  delete session;
}

const char* TlsLastError() { return gLastError; }

}  // namespace qoz::sal
