#include "Social/notifications/PushGateway.h"

#include <cstdio>
#include <cstring>

#include "qot/mem/CreateObjects.h"
#include "sal/clock.h"
#include "sal/file.h"
#include "sal/net/resolver.h"
#include "sal/net/socket.h"
#include "sal/net/tls.h"
#include "sal/thread.h"

namespace qoz::social::notifications {

namespace {

void Copy(char* out, u32 capacity, const char* text) {
  std::snprintf(out, capacity, "%s", text ? text : "");
}

sal::TTlsClientCredentials Credentials(const TPushGateway& gateway) {
  sal::TTlsClientCredentials credentials;
  credentials.mCertificateFile = gateway.mCertificateFile;
  credentials.mKeyFile = gateway.mKeyFile;
  credentials.mTrustFile = gateway.mAuthorityFile;
  return credentials;
}

// A key others may read is no secret: it is refused before any connection.
bool KeyIsPrivate(const TPushGateway& gateway, char* error, u32 errorSize) {
  if (!gateway.mKeyFile[0] || sal::IsOwnerOnlyFile(gateway.mKeyFile)) return true;
  std::snprintf(error, errorSize, "the key %s is missing or others may read it", gateway.mKeyFile);
  return false;
}

s32 Remaining(u64 deadline) {
  const u64 now = sal::GetTimeMs();
  return now >= deadline ? 0 : s32(deadline - now);
}

}  // namespace

void TPushGateway::Set(const char* host, u16 port, const char* certificate, const char* key, const char* authority) {
  Copy(mHost, sizeof mHost, host);
  mPort = port;
  Copy(mCertificateFile, sizeof mCertificateFile, certificate);
  Copy(mKeyFile, sizeof mKeyFile, key);
  Copy(mAuthorityFile, sizeof mAuthorityFile, authority);
}

bool SendPushFrame(const TPushGateway& gateway, const u8* frame, u32 length, char* error, u32 errorSize) {
  const u64 deadline = sal::GetTimeMs() + kPushTimeOutMs;
  u32 address = 0;
  if (!gateway.mHost[0] || gateway.mPort == 0) {
    std::snprintf(error, errorSize, "no push gateway is configured");
    return false;
  }
  if (!KeyIsPrivate(gateway, error, errorSize)) return false;
  if (!sal::ParseIPv4(gateway.mHost, &address) && !sal::ResolveIPv4(gateway.mHost, &address)) {
    std::snprintf(error, errorSize, "the gateway %s is not found", gateway.mHost);
    return false;
  }
  const int fd = sal::SockOpen(sal::SOCKET_KIND_TCP);
  if (fd < 0) {
    std::snprintf(error, errorSize, "no socket");
    return false;
  }
  sal::TTlsSession* tls = nullptr;
  bool ok = false;
  do {
    sal::SetNonBlocking(fd, true);
    int connect = sal::SockConnect(fd, address, sal::HostToNet16(gateway.mPort));
    while (connect == sal::SOCK_CONNECT_PENDING && Remaining(deadline) > 0) {
      sal::SockWait(&fd, 1, true, Remaining(deadline));
      connect = sal::SockConnectResult(fd);
    }
    if (connect != sal::SOCK_CONNECT_DONE) {
      std::snprintf(error, errorSize, "the gateway %s:%u did not take the connection", gateway.mHost, unsigned(gateway.mPort));
      break;
    }
    tls = sal::TlsStart(fd, gateway.mHost, Credentials(gateway));
    if (!tls) {
      std::snprintf(error, errorSize, "%s", sal::TlsLastError());
      break;
    }
    int handshake = sal::TlsHandshake(tls);
    while (handshake == 0 && Remaining(deadline) > 0) {
      // The handshake waits for either direction; a short wait keeps both in view.
      sal::SockWait(&fd, 1, false, Remaining(deadline) < 50 ? Remaining(deadline) : 50);
      handshake = sal::TlsHandshake(tls);
    }
    if (handshake != 1) {
      std::snprintf(error, errorSize, "%s", handshake == 0 ? "the handshake took too long" : sal::TlsLastError());
      break;
    }
    u32 sent = 0;
    while (sent < length && Remaining(deadline) > 0) {
      const int n = sal::TlsWrite(tls, frame + sent, s32(length - sent));
      if (n > 0) sent += u32(n);
      else if (n == sal::kSockWouldBlock) sal::SockWait(&fd, 1, true, Remaining(deadline) < 50 ? Remaining(deadline) : 50);
      else break;
    }
    if (sent != length) {
      std::snprintf(error, errorSize, "the frame was not written whole");
      break;
    }
    ok = true;
  } while (false);
  if (tls) sal::TlsFree(tls);
  if (ok) {
    // The gateway closes once it has read the closing alert: closing first could reset the link
    // under a frame it has not read yet.
    sal::SockShutdownSend(fd);
    u8 drain[256];
    while (Remaining(deadline) > 0) {
      const int n = sal::SockRecv(fd, drain, s32(sizeof drain));
      if (n == sal::kSockWouldBlock) sal::SockWait(&fd, 1, false, Remaining(deadline) < 50 ? Remaining(deadline) : 50);
      else if (n <= 0) break;
    }
  }
  sal::SockClose(fd);
  return ok;
}

// ---- the sender ----

struct CPushSender::TJob {
  salHandle mThread;
  std::atomic<bool> mDone{false};
  TPushGateway mGateway;
  u8 mFrame[kFrameBytes] = {};
  u32 mLength = 0;
  bool mOk = false;
  char mError[256] = "";
};

CPushSender::~CPushSender() { WaitAll(); }

bool CPushSender::Start(const TPushGateway& gateway, TPushMessage& message) {
  const char* why = "";
  if (!message.BuildFrame(&why)) {
    std::printf("push sender: nothing sent: %s\n", why);
    std::fflush(stdout);
    ++mFailed;
    return false;
  }
  Reap();
  if (mJobs.size() >= kMaxRunning) {
    std::printf("push sender: nothing sent: %u sends are in flight\n", kMaxRunning);
    std::fflush(stdout);
    ++mFailed;
    return false;
  }
  TJob* job = cfg::CreateObject<TJob>(0);
  if (!job) return false;
  job->mGateway = gateway;
  std::memcpy(job->mFrame, message.mFrame, u32(message.mFrameLength));
  job->mLength = u32(message.mFrameLength);
  if (!sal::ThreadStart(job->mThread, &CPushSender::Run, job)) {
    std::printf("push sender: nothing sent: no thread\n");
    std::fflush(stdout);
    cfg::DestroyObject(0, job);
    ++mFailed;
    return false;
  }
  mJobs.push_back(job);
  return true;
}

void CPushSender::Run(void* argument) {
  TJob* job = static_cast<TJob*>(argument);
  job->mOk = SendPushFrame(job->mGateway, job->mFrame, job->mLength, job->mError, sizeof job->mError);
  job->mDone.store(true);
}

u32 CPushSender::Reap() {
  u32 ended = 0;
  for (u32 i = 0; i < mJobs.size();) {
    TJob* job = mJobs[i];
    if (!job->mDone.load()) {
      ++i;
      continue;
    }
    sal::ThreadJoin(job->mThread);
    // The token is the player's address for pushes: it is not written to the log.
    if (job->mOk) {
      ++mSent;
      std::printf("push sender: sent a %u-byte frame to %s:%u\n", job->mLength, job->mGateway.mHost,
                  unsigned(job->mGateway.mPort));
    } else {
      ++mFailed;
      std::printf("push sender: not sent: %s\n", job->mError);
    }
    std::fflush(stdout);
    cfg::DestroyObject(0, job);
    mJobs.erase(mJobs.begin() + i);
    ++ended;
  }
  return ended;
}

void CPushSender::WaitAll() {
  for (TJob* job : mJobs) sal::ThreadJoin(job->mThread);
  Reap();
}

// ---- the device link ----

bool CPushGatewayLink::Start(const TPushGateway& gateway, const char* deviceId) {
  Close();
  mGateway = gateway;
  const size_t idLength = deviceId ? std::strlen(deviceId) : 0;
  if (!gateway.mHost[0] || gateway.mPort == 0) {
    Fail("no push gateway is configured");
    return false;
  }
  if (idLength > kMaxDeviceIdBytes) {
    Fail("the device id is longer than 128 bytes");
    return false;
  }
  char keyError[600];
  if (!KeyIsPrivate(gateway, keyError, sizeof keyError)) {
    Fail(keyError);
    return false;
  }
  Copy(mDeviceId, sizeof mDeviceId, deviceId);
  mOut[0] = kLinkRegister;
  mOut[1] = u8(idLength >> 8);
  mOut[2] = u8(idLength & 0xFF);
  std::memcpy(mOut + 3, mDeviceId, idLength);
  mOutLength = u32(3 + idLength);
  mOutSent = 0;
  mInLength = 0;
  mLookup = sal::LookupStart(gateway.mHost);
  mState = kResolving;
  mDeadline = sal::GetTimeMs() + kPushTimeOutMs;
  return true;
}

CPushGatewayLink::~CPushGatewayLink() {
  if (mDestroyed) *mDestroyed = true;
  Close();
}

void CPushGatewayLink::Close() {
  if (mLookup) sal::LookupCancel(mLookup);
  mLookup = 0;
  if (mTls) sal::TlsFree(mTls);
  mTls = nullptr;
  if (mFd >= 0) sal::SockClose(mFd);
  mFd = -1;
  if (mState != kFailed) mState = kIdle;
}

void CPushGatewayLink::Fail(const char* what) {
  Close();
  mState = kFailed;
  // The last thing the link does: the handler may destroy it.
  if (mOnFailed) mOnFailed(what);
}

bool CPushGatewayLink::Flush() {
  while (mOutSent < mOutLength) {
    const int n = sal::TlsWrite(mTls, mOut + mOutSent, s32(mOutLength - mOutSent));
    if (n == sal::kSockWouldBlock) return true;
    if (n <= 0) return false;
    mOutSent += u32(n);
  }
  return true;
}

void CPushGatewayLink::ReadMessages() {
  const bool* destroyed = mDestroyed;
  for (;;) {
    const int n = sal::TlsRead(mTls, mIn + mInLength, s32(sizeof mIn - mInLength));
    if (n == sal::kSockWouldBlock) return;
    if (n <= 0) {
      Fail(mState == kRegistered ? "the push gateway closed the link" : "the push gateway refused the registration");
      return;
    }
    mInLength += u32(n);
    while (mInLength >= 3) {
      const u8 kind = mIn[0];
      const u32 length = (u32(mIn[1]) << 8) | mIn[2];
      const bool known = (kind == kLinkRegister && mState == kRegistering && length == kTokenBytes) ||
                         (kind == kLinkNotification && mState == kRegistered && length <= kMaxPayloadBytes);
      if (!known) {
        Fail("the push gateway sent what the link does not know");
        return;
      }
      if (mInLength < 3 + length) break;
      if (kind == kLinkRegister) {
        mState = kRegistered;
        if (mOnToken) mOnToken(mIn + 3);
      } else if (mOnPayload) {
        mOnPayload(reinterpret_cast<const char*>(mIn + 3), length);
      }
      if (*destroyed || mState != kRegistered) return;  // destroyed, closed or restarted by a handler
      std::memmove(mIn, mIn + 3 + length, mInLength - 3 - length);
      mInLength -= 3 + length;
    }
  }
}

void CPushGatewayLink::Update() {
  bool destroyed = false;
  mDestroyed = &destroyed;
  Step();
  if (!destroyed) mDestroyed = nullptr;
}

void CPushGatewayLink::Step() {
  const bool* destroyed = mDestroyed;
  if (mState == kResolving) {
    u32 address = 0;
    const int result = sal::LookupPoll(mLookup, &address);
    if (result == sal::LOOKUP_PENDING) return;
    mLookup = 0;
    if (result != sal::LOOKUP_DONE) return Fail("the push gateway's host is not found");
    mFd = sal::SockOpen(sal::SOCKET_KIND_TCP);
    if (mFd < 0) return Fail("no socket for the push gateway");
    sal::SetNonBlocking(mFd, true);
    if (sal::SockConnect(mFd, address, sal::HostToNet16(mGateway.mPort)) == sal::SOCK_CONNECT_FAILED)
      return Fail("the push gateway did not take the connection");
    mState = kConnecting;
  }
  if (mState == kConnecting) {
    const int result = sal::SockConnectResult(mFd);
    if (result == sal::SOCK_CONNECT_PENDING) {
      if (sal::GetTimeMs() > mDeadline) Fail("the push gateway did not answer in time");
      return;
    }
    if (result != sal::SOCK_CONNECT_DONE) return Fail("the push gateway did not take the connection");
    mTls = sal::TlsStart(mFd, mGateway.mHost, Credentials(mGateway));
    if (!mTls) return Fail(sal::TlsLastError());
    mState = kHandshaking;
  }
  if (mState == kHandshaking) {
    const int result = sal::TlsHandshake(mTls);
    if (result == 0) {
      if (sal::GetTimeMs() > mDeadline) Fail("the push gateway's handshake took too long");
      return;
    }
    if (result < 0) return Fail(sal::TlsLastError());
    mState = kRegistering;
  }
  if (mState == kRegistering || mState == kRegistered) {
    if (!Flush()) return Fail("the push gateway closed the link");
    ReadMessages();
    if (*destroyed) return;
    if (mState == kRegistering && sal::GetTimeMs() > mDeadline) Fail("the push gateway gave no token in time");
  }
}

}  // namespace qoz::social::notifications
