// The platform socket's shared parts: host lists, event delivery and rate sampling.
#include "qot/net/sockets/ISocket.h"

#include "qot/net/Net.h"
#include "sal/crt.h"

namespace qoz {

void salNetStats::Add(const salNetStats& o) {
  mBytesReceived += o.mBytesReceived;
  mBytesSent += o.mBytesSent;
  mSummed2 += o.mSummed2;
  mBytesResent += o.mBytesResent;
  mReceiveRate += o.mReceiveRate;
  mSendRate += o.mSendRate;
  mSummed6 += o.mSummed6;
  if (o.mMaxReceiveRate > mMaxReceiveRate) mMaxReceiveRate = o.mMaxReceiveRate;
  if (o.mMaxSendRate > mMaxSendRate) mMaxSendRate = o.mMaxSendRate;
  if (o.mLowest9 < mLowest9) mLowest9 = o.mLowest9;
  if (o.mMinReceiveRate < mMinReceiveRate) mMinReceiveRate = o.mMinReceiveRate;
  if (o.mMinSendRate < mMinSendRate) mMinSendRate = o.mMinSendRate;
  mResends += o.mResends;
  mSummed15 += o.mSummed15;
}

}  // namespace qoz

namespace qoz::sal {

namespace {
constexpr u32 kMaxHostName = 255;
constexpr s32 kRateSampleMs = 5000;
constexpr s32 kRateSampleChecks = 20;
}  // namespace

void ParseHostList(THostList& list, const HashStringNS& text, bool sort) {
  const char* start = text.c_str();
  u32 length = text.GetLength();
  if (length && start[length - 1] == '.') --length;
  const char* end = start + length;
  if (start == end) {
    list.push_back(HashStringNS());
  } else {
    while (start < end) {
      const char* sep = start;
      while (sep < end && *sep != ';') ++sep;
      // A name longer than a host name may be is cut into pieces rather than dropped.
      const char* p = start;
      do {
        const u32 n = u32(sep - p) < kMaxHostName ? u32(sep - p) : kMaxHostName;
        list.push_back(HashStringNS(p, n));
        p += n;
      } while (p < sep);
      start = sep < end ? sep + 1 : end;
    }
  }
  if (sort) qot::SortHostsByLocalNet(list);
}

ISocket::ISocket() { mRateTimeOut.Start(kRateSampleMs, kRateSampleChecks); }

void ISocket::SetLastError(const char* text) {
  u32 n = 0;
  for (; text && text[n] && n + 1 < sizeof(mLastError); ++n) mLastError[n] = text[n];
  mLastError[n] = 0;
}

ISocket::~ISocket() {
  if (mOwnerSlot && *mOwnerSlot == this) *mOwnerSlot = nullptr;
}

void ISocket::OpenPrologue(const HashStringNS& host, u32 port, s32 role) {
  if (mOpen) Close();
  mConnectedPending = 0;
  mDeferredEvent = 0;
  mHostIndex = 0;
  mCurrentHost = HashStringNS();
  mHosts.clear();
  mOpen = 1;
  mRole = role;
  mPort = port & 0xFFFF;
  mHostText = host;
}

void ISocket::Notify(ISocket* other, unsigned event) {
  if (mListener.is_null()) return;
  const TSocketListener listener = mListener;
  listener(this, other, event);
}

void ISocket::SampleRates() {
  if (!mRateTimeOut.HasExpired()) return;
  const u32 seconds = u32(mRateTimeOut.GetElapsed() / 1000);
  if (seconds) {
    mStats.mReceiveRate = (mStats.mBytesReceived - mLastReceived) / seconds;
    mStats.mSendRate = (mStats.mBytesSent - mLastSent) / seconds;
    if (mStats.mReceiveRate > mStats.mMaxReceiveRate) mStats.mMaxReceiveRate = mStats.mReceiveRate;
    if (mStats.mSendRate > mStats.mMaxSendRate) mStats.mMaxSendRate = mStats.mSendRate;
    if (mStats.mReceiveRate && mStats.mReceiveRate < mStats.mMinReceiveRate) mStats.mMinReceiveRate = mStats.mReceiveRate;
    if (mStats.mSendRate && mStats.mSendRate < mStats.mMinSendRate) mStats.mMinSendRate = mStats.mSendRate;
  }
  mLastReceived = mStats.mBytesReceived;
  mLastSent = mStats.mBytesSent;
  mRateTimeOut.Restart();
}

}  // namespace qoz::sal
