// ICMP echo over an unprivileged datagram socket.
#include "qot/net/sockets/NetPing.h"

#include <unistd.h>

#include "qot/mem/CreateObjects.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/net/resolver.h"
#include "sal/net/socket.h"

namespace qoz::sal {

namespace {
constexpr s32 kReplyTimeOutMs = 3000;
constexpr s32 kIntervalMs = 1000;
constexpr s32 kMinChecks = 20;

u16 Identifier() { return u16(::getpid() & 0xFFFF); }
}  // namespace

CNetPingImp::~CNetPingImp() { Stop(); }

u16 CNetPingImp::Checksum(const u8* bytes, s32 length) {
  u32 sum = 0;
  s32 i = 0;
  for (; i + 1 < length; i += 2) sum += u32(bytes[i]) << 8 | bytes[i + 1];
  if (i < length) sum += u32(bytes[i]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return u16(~sum);
}

void CNetPingImp::BuildRequest(u8* out, u16 identifier, u16 sequence) {
  MemSet(out, 0, kRequestSize);
  out[0] = 8;
  out[1] = 0;
  MemCopy(out + 4, &identifier, 2);
  MemCopy(out + 6, &sequence, 2);
  for (s32 i = 8; i < kRequestSize; ++i) out[i] = u8(i);
  const u16 sum = Checksum(out, kRequestSize);
  // The sum is of big-endian words: stored high byte first.
  out[2] = u8(sum >> 8);
  out[3] = u8(sum);
}

bool CNetPingImp::IsReply(const u8* bytes, s32 length, bool withIpHeader, u16 identifier, u16 sequence) {
  const s32 at = withIpHeader ? 20 : 0;
  if (!bytes || length < at + 8) return false;
  if (bytes[at] != 0) return false;
  u16 id = 0, seq = 0;
  MemCopy(&id, bytes + at + 4, 2);
  MemCopy(&seq, bytes + at + 6, 2);
  return (!withIpHeader || id == identifier) && seq == sequence;
}

s32 CNetPingImp::Start(const char* host) {
  Stop();
  mWaiting = 0;
  mSequence = 1;
  mSendTime = mLastUpdate = 0;
  mUpdateInterval = 0.0f;
  mReport = qotNetResponsePing();
  mNewReport = 0;
  if (!host || !*host) return PING_FAILED;
  mFd = SockOpen(SOCKET_KIND_ICMP);
  mUnavailable = mFd < 0;
  if (mFd < 0) return PING_FAILED;
  SetNonBlocking(mFd, true);
  u32 address = 0;
  mAddress = 0;
  if (ParseIPv4(host, &address)) {
    mAddress = address;
  } else {
    // A name is looked up off the frame; the first request follows the answer.
    mLookup = LookupStart(host);
  }
  mReplyTimeOut.Start(kReplyTimeOutMs, kMinChecks);
  mIntervalTimeOut.Start(kIntervalMs, kMinChecks);
  mLastUpdate = GetTicks();
  if (!mLookup) SendRequest();
  mActive = 1;
  return PING_STARTED;
}

void CNetPingImp::SendRequest() {
  ++mSequence;
  u8 request[kRequestSize];
  BuildRequest(request, Identifier(), mSequence);
  if (SockSendTo(mFd, request, kRequestSize, mAddress, 0) == kRequestSize) {
    mWaiting = 1;
    mSendTime = GetTicks();
    mReplyTimeOut.Restart();
  }
}

void CNetPingImp::Stop() {
  if (mLookup) LookupCancel(mLookup);
  mLookup = 0;
  SockClose(mFd);
  mFd = -1;
  mActive = 0;
}

bool CNetPingImp::TakeReport(qotNetResponsePing& report) {
  report = mReport;
  const bool fresh = mNewReport != 0;
  mNewReport = 0;
  return fresh;
}

void CNetPingImp::Poll() {
  u8 reply[kReplyBuffer];
  for (int i = 0; i < 8; ++i) {
    u32 from = 0;
    const int n = SockRecvFrom(mFd, reply, kReplyBuffer, &from, nullptr);
    if (n < 0) return;
    if (from != mAddress || !IsReply(reply, n, false, Identifier(), mSequence)) continue;
    const u64 now = GetTicks();
    const float rtt = float(double(now - mSendTime) * 1000.0 / double(GetTicksPerSecond()));
    mReport.mRoundTrip = rtt;
    mReport.mUpdateInterval = mUpdateInterval;
    mReport.mRoundTripLessFrame = rtt - mUpdateInterval;
    mNewReport = 1;
    mWaiting = 0;
    mIntervalTimeOut.Restart();
  }
}

void CNetPingImp::Update() {
  if (!mActive) return;
  const u64 now = GetTicks();
  mUpdateInterval = now < mLastUpdate ? 0.0f : float(double(now - mLastUpdate) * 1000.0 / double(GetTicksPerSecond()));
  mLastUpdate = now;
  if (mLookup) {
    u32 address = 0;
    const int lookup = LookupPoll(mLookup, &address);
    if (lookup == LOOKUP_PENDING) return;
    mLookup = 0;
    if (lookup == LOOKUP_FAILED) {
      Stop();
      return;
    }
    mAddress = address;
    SendRequest();
    return;
  }
  if (mWaiting) {
    if (mReplyTimeOut.HasExpired()) {
      mWaiting = 0;
      mIntervalTimeOut.Restart();
    }
  } else if (mIntervalTimeOut.HasExpired()) {
    SendRequest();
  }
  Poll();
}

}  // namespace qoz::sal

namespace qoz {

salNetPing::salNetPing() : mImp(cfg::CreateObject<sal::CNetPingImp>(0)) {}
salNetPing::~salNetPing() {
  cfg::DestroyObject(0, mImp);
  mImp = nullptr;
}

}  // namespace qoz
