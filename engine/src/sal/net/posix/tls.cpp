// TLS client sessions through OpenSSL. One client context serves every session; it is made again
// when the trusted authorities change.
#include "sal/net/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "sal/net/socket.h"

namespace qoz::sal {

struct TTlsSession {
  SSL* ssl = nullptr;
  // The session's own context when it was started with credentials.
  SSL_CTX* own = nullptr;
};

namespace {

SSL_CTX* gContext = nullptr;
std::string gTrustFile;
bool gContextStale = true;
// Sessions start on the main thread and on the push sender's threads.
std::mutex gContextLock;
thread_local char gLastError[256] = "";

void NoteError(const char* what) {
  const unsigned long code = ERR_get_error();
  char reason[200] = "";
  if (code) ERR_error_string_n(code, reason, sizeof(reason));
  std::snprintf(gLastError, sizeof(gLastError), "%s%s%s", what, *reason ? ": " : "", reason);
  ERR_clear_error();
}

SSL_CTX* NewClientContext(const std::string& trustFile, bool systemTrust) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (!context) return nullptr;
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  if (systemTrust) SSL_CTX_set_default_verify_paths(context);
  if (!trustFile.empty() && SSL_CTX_load_verify_locations(context, trustFile.c_str(), nullptr) != 1)
    NoteError("trust file not read");
  // Partial writes keep the socket's send contract: a count of what went out.
  SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return context;
}

// Takes a reference the session gives back when it is freed, so a trust change never frees a
// context a live session uses.
SSL_CTX* SharedContext() {
  std::lock_guard<std::mutex> hold(gContextLock);
  if (!gContext || gContextStale) {
    if (gContext) SSL_CTX_free(gContext);
    gContext = NewClientContext(gTrustFile, true);
    gContextStale = false;
  }
  if (gContext) SSL_CTX_up_ref(gContext);
  return gContext;
}

TTlsSession* StartSession(SSL_CTX* context, int fd, const char* host) {
  SSL* ssl = SSL_new(context);
  if (!ssl) {
    SSL_CTX_free(context);
    return nullptr;
  }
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
    SSL_CTX_free(context);
    return nullptr;
  }
  SSL_set_connect_state(ssl);
  return new TTlsSession{ssl, context};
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
  std::lock_guard<std::mutex> hold(gContextLock);
  gTrustFile = path ? path : "";
  gContextStale = true;
}

TTlsSession* TlsStart(int fd, const char* host) {
  if (fd < 0 || !host) return nullptr;
  SSL_CTX* context = SharedContext();
  return context ? StartSession(context, fd, host) : nullptr;
}

TTlsSession* TlsStart(int fd, const char* host, const TTlsClientCredentials& credentials) {
  if (fd < 0 || !host) return nullptr;
  const bool own = credentials.mTrustFile && *credentials.mTrustFile;
  std::string trust;
  if (own) {
    trust = credentials.mTrustFile;
  } else {
    std::lock_guard<std::mutex> hold(gContextLock);
    trust = gTrustFile;
  }
  // A session with its own authorities trusts them alone: the peer is the one they vouch for.
  SSL_CTX* context = NewClientContext(trust, !own);
  if (!context) {
    NoteError("no TLS context");
    return nullptr;
  }
  const char* certificate = credentials.mCertificateFile;
  const char* key = credentials.mKeyFile;
  if ((certificate && *certificate) || (key && *key)) {
    if (!certificate || !*certificate || !key || !*key) {
      std::snprintf(gLastError, sizeof(gLastError), "a client certificate needs its key and the key its certificate");
      SSL_CTX_free(context);
      return nullptr;
    }
    if (SSL_CTX_use_certificate_chain_file(context, certificate) != 1) {
      NoteError("client certificate not read");
      SSL_CTX_free(context);
      return nullptr;
    }
    // An encrypted key is refused: OpenSSL's own pass-phrase prompt would wait on the terminal.
    SSL_CTX_set_default_passwd_cb(context, [](char*, int, int, void*) { return 0; });
    if (SSL_CTX_use_PrivateKey_file(context, key, SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(context) != 1) {
      NoteError("client key not read or not the certificate's");
      SSL_CTX_free(context);
      return nullptr;
    }
  }
  return StartSession(context, fd, host);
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
  if (session->own) SSL_CTX_free(session->own);
  ERR_clear_error();
  delete session;
}

const char* TlsLastError() { return gLastError; }

}  // namespace qoz::sal
