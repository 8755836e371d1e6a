#pragma once
// TLS client sessions over a connected, non-blocking stream descriptor (OpenSSL). Every session
// sends the host name (SNI) and checks the certificate chain against the trusted authorities and
// the certificate against the host name.
#include "sal/types.h"

namespace qoz::sal {

struct TTlsSession;

// Authorities trusted besides the system's: a PEM file (empty or null: the system's only). Read
// when the next session starts.
void SetTlsTrustFile(const char* path);

// Null when the session cannot be made. The descriptor stays the caller's.
TTlsSession* TlsStart(int fd, const char* host);

// A client certificate and its private key (PEM files), shown to a server that asks for one, and
// the authorities this session alone trusts (empty or null: those of SetTlsTrustFile and the
// system's). Keys are read from the files named in the configuration, never from the program.
struct TTlsClientCredentials {
  const char* mCertificateFile = nullptr;
  const char* mKeyFile = nullptr;
  const char* mTrustFile = nullptr;
};
// The same with the credentials: a context of the session's own, so sessions of several threads
// with different credentials share nothing. Null (TlsLastError says why) when the certificate or
// the key cannot be read or do not match.
TTlsSession* TlsStart(int fd, const char* host, const TTlsClientCredentials& credentials);
// 1 done, 0 still going, -1 failed (certificate refused included).
int TlsHandshake(TTlsSession* session);
// As the socket calls: count, 0 when the peer closed, kSockWouldBlock, kSockError.
int TlsRead(TTlsSession* session, void* buffer, int length);
int TlsWrite(TTlsSession* session, const void* data, int length);
// Decrypted bytes waiting inside the session.
int TlsPending(TTlsSession* session);
// Sends the closing alert when it can and frees the session.
void TlsFree(TTlsSession* session);
// The reason of the last failed handshake on this thread, for logs.
const char* TlsLastError();

}  // namespace qoz::sal
