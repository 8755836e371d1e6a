#pragma once
// Round-trip times to a peer by ICMP echo, once a second. On Linux the echo goes through an
// unprivileged ICMP datagram socket; where the system does not allow those, the ping answers
// that it is unavailable.
#include "qot/net/Net.h"
#include "qot/types.h"

namespace qoz {

// The report: 12 bytes, three floats.
struct qotNetResponsePing {
  float mRoundTripLessFrame = 0.0f;  // round trip minus the update interval, ms
  float mRoundTrip = 0.0f;           // ms
  float mUpdateInterval = 0.0f;      // ms between the last two updates
};

}  // namespace qoz

namespace qoz::sal {

enum EPingStart : s32 { PING_FAILED = 0, PING_STARTED = 1 };

class CNetPingImp {
 public:
  static constexpr s32 kRequestSize = 64;
  static constexpr s32 kReplyBuffer = 192;

  CNetPingImp() = default;
  virtual ~CNetPingImp();
  // PING_STARTED, or PING_FAILED for no host or when the system allows no ICMP datagram socket
  // (IsUnavailable then tells).
  virtual s32 Start(const char* host);
  virtual void Stop();
  virtual bool TakeReport(qotNetResponsePing& report);
  virtual void Update();

  // An echo request: type 8, code 0, checksum, identifier and sequence in host order, payload.
  static void BuildRequest(u8* out, u16 identifier, u16 sequence);
  // RFC 1071 over the bytes.
  static u16 Checksum(const u8* bytes, s32 length);
  // Whether the bytes are the echo reply to (identifier, sequence): with a 20-byte IPv4 header
  // first when the socket is raw, without it for a datagram socket (which also rewrites the
  // identifier to its own, so the identifier is not checked there).
  static bool IsReply(const u8* bytes, s32 length, bool withIpHeader, u16 identifier, u16 sequence);

  bool IsActive() const { return mActive != 0; }
  bool IsUnavailable() const { return mUnavailable != 0; }
  u16 GetSequence() const { return mSequence; }

 private:
  void SendRequest();
  void Poll();

  int mFd = -1;
  u32 mAddress = 0;
  u32 mLookup = 0;
  qot::TTimeOut mReplyTimeOut;
  qot::TTimeOut mIntervalTimeOut;
  u8 mWaiting = 0;
  u16 mSequence = 0;
  u64 mSendTime = 0;
  u64 mLastUpdate = 0;
  float mUpdateInterval = 0.0f;
  u8 mActive = 0;
  qotNetResponsePing mReport;
  u8 mNewReport = 0;
  u8 mUnavailable = 0;
};

}  // namespace qoz::sal

namespace qoz {

class salNetPing {
 public:
  salNetPing();
  ~salNetPing();
  salNetPing(const salNetPing&) = delete;
  salNetPing& operator=(const salNetPing&) = delete;

  s32 Start(const char* host) { return mImp ? mImp->Start(host) : sal::PING_FAILED; }
  void Stop() {
    if (mImp) mImp->Stop();
  }
  void Update() {
    if (mImp) mImp->Update();
  }
  bool TakeReport(qotNetResponsePing& report) { return mImp && mImp->TakeReport(report); }
  // The system allows no unprivileged ICMP socket: there is no ping on this machine.
  bool IsUnavailable() const { return !mImp || mImp->IsUnavailable(); }

 private:
  sal::CNetPingImp* mImp;
};

}  // namespace qoz
