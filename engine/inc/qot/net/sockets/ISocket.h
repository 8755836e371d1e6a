#pragma once
// The platform socket: one abstraction over TCP, TLS, multicast, plain datagram and reliable
// datagram sockets, created and updated by the socket manager. These classes use the runtime's
// strings, delegates and time-outs, so they live in the runtime's library; their names stay in
// qoz::sal with the platform calls beneath them.
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/net/Net.h"
#include "qot/net/qotNetInt64.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz {

// A socket's traffic: sixteen 32-bit words shared with the engine's sockets.
struct salNetStats {
  u32 mBytesReceived = 0;     // 0
  u32 mBytesSent = 0;         // 1
  u32 mSummed2 = 0;           // 2
  u32 mBytesResent = 0;       // 3
  u32 mReceiveRate = 0;       // 4, bytes per second over the last sample
  u32 mSendRate = 0;          // 5
  u32 mSummed6 = 0;           // 6
  u32 mMaxReceiveRate = 0;    // 7
  u32 mMaxSendRate = 0;       // 8
  u32 mLowest9 = 0;           // 9
  float mFloat10 = 0.0f;      // 10
  float mFloat11 = 0.0f;      // 11
  u32 mMinReceiveRate = 0xFFFFFFFFu;  // 12, lowest non-zero
  u32 mMinSendRate = 0xFFFFFFFFu;     // 13
  u32 mResends = 0;           // 14
  u32 mSummed15 = 0;          // 15

  // Folds another socket's record into this one: counts and rates are summed, the maxima keep the
  // larger value, words 9, 12 and 13 the smaller; the two ratios stay as they are.
  void Add(const salNetStats& other);
};

}  // namespace qoz

namespace qoz::sal {

using qot::HashStringNS;
class ISocket;

enum ESocketEvent : unsigned {
  SOCKET_EVENT_CONNECTED = 0,
  SOCKET_EVENT_CLOSED = 1,
  // 2 is kept for a broken link, which this layer never reports.
  SOCKET_EVENT_ERROR = 3,
  SOCKET_EVENT_CONNECT_FAILED = 4,
  SOCKET_EVENT_ACCEPTED = 5,
};

enum ESocketRole : s32 { SOCKET_ROLE_LISTENER = 0, SOCKET_ROLE_TALKER = 1, SOCKET_ROLE_MULTICAST = 2 };

// (socket, accepted socket or null, event).
using TSocketListener = dtl::delegate<void(ISocket*, ISocket*, unsigned)>;

// An IPv4 address and port in network byte order; all ones is no address.
struct TNetAddress {
  u32 mAddress = 0xFFFFFFFFu;
  u16 mPort = 0xFFFF;
  bool IsNone() const { return mAddress == 0xFFFFFFFFu && mPort == 0xFFFF; }
  bool operator==(const TNetAddress& o) const { return mAddress == o.mAddress && mPort == o.mPort; }
};

using THostList = qot::THostList;

// Cuts a ';'-separated host text into names of at most 255 characters (a final "." of the whole
// text dropped) and, with sort set, puts them in preference order.
void ParseHostList(THostList& list, const HashStringNS& text, bool sort);

class ISocket {
 public:
  ISocket();
  virtual ~ISocket();
  void SetOwnerSlot(ISocket** slot) { mOwnerSlot = slot; }
  // Why the last connection attempt failed, when the socket knows more than its event says (a
  // refused certificate); empty otherwise.
  void SetLastError(const char* text);
  const char* GetLastError() const { return mLastError; }
  ISocket(const ISocket&) = delete;
  ISocket& operator=(const ISocket&) = delete;

  // No event reaches the owner after Close.
  virtual void Close() = 0;
  virtual s32 Update() = 0;
  virtual void SetListener(const TSocketListener& listener) { mListener = listener; }
  virtual bool HasListener() const { return !mListener.is_null(); }
  // Bytes accepted, 0 when nothing can be sent now, -1 on failure.
  virtual s32 Send(const void* data, s32 length, u32 unreliable) = 0;
  virtual s32 GetAvailable() = 0;
  // 1 when the socket needs time to finish closing.
  virtual s32 Disconnect(s32 reason) = 0;
  virtual bool KeepWhileClosing() = 0;
  virtual bool IsCloseFinished() = 0;
  virtual bool IsOpen() = 0;
  virtual s32 Receive(void* buffer, s32 length) = 0;
  virtual s32 ReceiveFrom(void* buffer, s32 length, char* from, s32 fromCapacity, u16* port) {
    (void)buffer, (void)length, (void)from, (void)fromCapacity, (void)port;
    return 0;
  }
  virtual void SetOptions(u8 first, u8 second) {
    mOptions[0] = first;
    mOptions[1] = second;
  }
  virtual void SetBufferSize(s32 ignored, s32 which, s32 bytes) = 0;
  virtual void SetChannelId(const qotNetInt64& id) { (void)id; }
  // Run by the socket manager's creators; true when the socket opened.
  virtual bool Open(const HashStringNS& host, u32 port, s32 role, const TSocketListener& listener) = 0;
  // Where an accepted socket's peer is; no address for the others.
  virtual TNetAddress GetPeerAddress() const { return TNetAddress(); }
  // The descriptor whose incoming data this socket's update reads, for the manager's one readiness
  // check over all its sockets each pass; -1 when the update reads none (or must ask regardless).
  virtual int GetReadDescriptor() { return -1; }

  // True during the manager's pass when its check found nothing to read on fd: the update may skip
  // asking the system. Outside the pass (a caller's own Receive) always false.
  bool IsQuiet(int fd) const { return fd >= 0 && fd == mQuietFd; }
  // In the pass, a read that took everything the system held: fd has nothing more until the next
  // check.
  void MarkDrained(int fd) {
    if (mInPass) mQuietFd = fd;
  }
  // Run by the manager around one socket's update in its pass.
  void BeginPass(bool ready, int fd) {
    mInPass = 1;
    mQuietFd = ready ? -1 : fd;
  }
  void EndPass() {
    mInPass = 0;
    mQuietFd = -1;
  }

  u32 GetPort() const { return mPort; }
  s32 GetRole() const { return mRole; }
  const salNetStats& GetStats() const { return mStats; }
  const HashStringNS& GetCurrentHost() const { return mCurrentHost; }
  const HashStringNS& GetHostText() const { return mHostText; }

  // Open's shared first step.
  void OpenPrologue(const HashStringNS& host, u32 port, s32 role);
  // Calls the listener, if still set, through a copy (the handler may replace or remove it).
  void Notify(ISocket* other, unsigned event);
  // Once the 5-second sample is over: rates, maxima and minima.
  void SampleRates();

  u32 mPort = 0;
  HashStringNS mCurrentHost;
  salNetStats mStats;
  u32 mLastReceived = 0;
  u32 mLastSent = 0;
  qot::TTimeOut mRateTimeOut;
  HashStringNS mHostText;
  u8 mOpen = 0;
  s32 mRole = 0;
  u8 mOptions[2] = {255, 255};
  TSocketListener mListener;
  // Where the engine socket that drives this one keeps its pointer: cleared when this socket is
  // destroyed, so a handle that outlives the socket manager finds its socket gone.
  ISocket** mOwnerSlot = nullptr;
  char mLastError[160] = {};
  // Stream and multicast sockets.
  THostList mHosts;
  u32 mHostIndex = 0;
  u8 mConnectedPending = 0;
  u8 mDeferredEvent = 0;
  u32 mDeferredCode = 0;
  // See IsQuiet.
  int mQuietFd = -1;
  u8 mInPass = 0;
};

}  // namespace qoz::sal
