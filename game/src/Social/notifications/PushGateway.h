#pragma once
// The push gateway as the game meets it. On this desktop the push service is played by
// quillbrawler_services: a TLS port on which a sender writes frames (PushPayload.h) and a device
// registers and hears the notifications addressed to its token. Both sides show a client
// certificate and check the gateway's against the configured authority and the host name.
//
// The device link ("the platform's remote notifications"): after the handshake the device sends
// 0xD0 | BE16 n | device id (n <= 128), the gateway answers 0xD0 | 00 20 | token[32], then each
// notification comes as 0xD1 | BE16 n | payload (n <= 259).
#include <atomic>

#include "Social/notifications/PushPayload.h"
#include "sal/Handle.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"

namespace qoz::sal {
struct TTlsSession;
}

namespace qoz::social::notifications {

constexpr u8 kLinkRegister = 0xD0;
constexpr u8 kLinkNotification = 0xD1;
constexpr u32 kMaxDeviceIdBytes = 128;
// A connection, handshake or write that takes longer ends the send.
constexpr u32 kPushTimeOutMs = 5000;

struct TPushGateway {
  char mHost[256] = "";
  u16 mPort = 0;
  char mCertificateFile[512] = "";
  char mKeyFile[512] = "";
  // The authority that vouches for the gateway; empty: the system's.
  char mAuthorityFile[512] = "";
  void Set(const char* host, u16 port, const char* certificate, const char* key, const char* authority);
};

// One frame to the gateway: resolve, connect, handshake, write, close, each bounded by
// kPushTimeOutMs. Blocking: for the sender's threads and tools. Every path closes the socket.
// False with the reason.
bool SendPushFrame(const TPushGateway& gateway, const u8* frame, u32 length, char* error, u32 errorSize);

// Sends on threads of their own; the main thread reaps finished sends and says how each ended.
class CPushSender {
 public:
  // Sends in flight at most: one more is refused (said) rather than holding another thread.
  static constexpr u32 kMaxRunning = 16;
  CPushSender() = default;
  ~CPushSender();
  CPushSender(const CPushSender&) = delete;
  CPushSender& operator=(const CPushSender&) = delete;

  // Builds the frame on the calling thread and starts its send; false (said) when the message
  // gives no frame, kMaxRunning sends are in flight or no thread could start.
  bool Start(const TPushGateway& gateway, TPushMessage& message);
  // Joins the sends that ended, printing each result; answers how many ended.
  u32 Reap();
  // Waits for every send (each is bounded by its time-outs).
  void WaitAll();
  u32 GetRunningCount() const { return mJobs.size(); }
  u32 GetSentCount() const { return mSent; }
  u32 GetFailedCount() const { return mFailed; }

 private:
  struct TJob;
  static void Run(void* argument);
  dtl::vector<TJob*> mJobs;
  u32 mSent = 0;
  u32 mFailed = 0;
};

// The device's link to the gateway, polled on the main thread.
class CPushGatewayLink {
 public:
  enum EState : s32 { kIdle = 0, kResolving, kConnecting, kHandshaking, kRegistering, kRegistered, kFailed };
  using TOnToken = dtl::delegate<void(const u8* token)>;
  using TOnFailed = dtl::delegate<void(const char* error)>;
  using TOnPayload = dtl::delegate<void(const char* payload, u32 length)>;

  CPushGatewayLink() = default;
  ~CPushGatewayLink();
  CPushGatewayLink(const CPushGatewayLink&) = delete;
  CPushGatewayLink& operator=(const CPushGatewayLink&) = delete;

  void SetHandlers(const TOnToken& token, const TOnFailed& failed, const TOnPayload& payload) {
    mOnToken = token, mOnFailed = failed, mOnPayload = payload;
  }
  // Starts registering; false (and the failure handler called) when the configuration lacks the
  // gateway or the device id is too long.
  bool Start(const TPushGateway& gateway, const char* deviceId);
  // Moves the link on without blocking; handlers are called from here and may close, restart or
  // destroy the link.
  void Update();
  void Close();
  s32 GetState() const { return mState; }

 private:
  void Fail(const char* what);
  bool Flush();
  void Step();
  void ReadMessages();

  TPushGateway mGateway;
  char mDeviceId[kMaxDeviceIdBytes + 1] = "";
  s32 mState = kIdle;
  u32 mLookup = 0;
  int mFd = -1;
  sal::TTlsSession* mTls = nullptr;
  u64 mDeadline = 0;
  u8 mOut[3 + kMaxDeviceIdBytes] = {};
  u32 mOutLength = 0;
  u32 mOutSent = 0;
  u8 mIn[3 + kMaxPayloadBytes] = {};
  u32 mInLength = 0;
  TOnToken mOnToken;
  TOnFailed mOnFailed;
  TOnPayload mOnPayload;
  // Set while Update runs: the destructor marks it, so nothing of a link destroyed by its own
  // handler is touched once the handler returns.
  bool* mDestroyed = nullptr;
};

}  // namespace qoz::social::notifications
