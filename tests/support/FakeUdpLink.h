#pragma once
// A datagram link in memory for the reliable-datagram sockets: each endpoint is a transport with an
// address; what one sends waits on the link until the test delivers it, and the link can drop,
// duplicate and reorder on the way (seeded, so a failure repeats).
#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "qot/mem/CreateObjects.h"
#include "qot/net/sockets/SocketImp.h"
#include "sal/net/socket.h"

namespace qoz::test {

class TFakeUdpLink;

class TFakeUdpImp : public sal::ISocketUdpImp {
 public:
  TFakeUdpImp(TFakeUdpLink* link, const char* address, u16 port);
  ~TFakeUdpImp() override;

  void Close() override {
    if (mOpen) CloseWithEvent(false, sal::SOCKET_EVENT_ERROR);
  }
  bool Open(s32 role) override {
    mOpen = true;
    if (mOwner && role == sal::SOCKET_ROLE_LISTENER) mOwner->mPort = sal::NetToHost16(mAddress.mPort);
    return true;
  }
  bool SetNonBlocking(bool) override { return true; }
  bool Update() override { return mOpen; }
  bool IsOpen() override { return mOpen; }
  s32 SendTo(const void* data, s32 length, const sal::TNetAddress& to) override;
  bool ReceivePacket(sal::TPacketRef& packet, sal::TNetAddress& error) override {
    error = sal::TNetAddress();
    packet.reset();
    if (mInbox.empty()) return false;
    packet = mInbox.front();
    mInbox.pop_front();
    return true;
  }
  sal::TNetAddress Resolve(const qot::HashStringNS& host, u32 port) override {
    sal::TNetAddress a;
    u32 address = 0;
    if (sal::ParseIPv4(host.c_str(), &address)) {
      a.mAddress = address;
      a.mPort = sal::HostToNet16(u16(port));
    }
    return a;
  }
  void SetOptions(u8, u8) override {}
  void CloseWithEvent(bool deferred, u32 event) override {
    mOpen = false;
    mInbox.clear();
    sal::ReportClose(mOwner, deferred, event);
  }
  void SetBufferSize(s32, s32, s32) override {}
  bool SetNoDelay(bool) override { return true; }
  void SetOwner(sal::ISocket* owner) override { mOwner = owner; }

  // A datagram from anyone, straight into the inbox.
  void Inject(const void* bytes, s32 length, u32 address, u16 port) {
    mInbox.push_back(sal::TPacketRef(sal::CNetPacket::Create(bytes, length, address, port)));
  }

  sal::TNetAddress mAddress;
  sal::ISocket* mOwner = nullptr;
  TFakeUdpLink* mLink;
  bool mOpen = false;
  std::deque<sal::TPacketRef> mInbox;
};

class TFakeUdpLink {
 public:
  struct TDatagram {
    sal::TNetAddress from, to;
    std::vector<u8> bytes;
  };

  explicit TFakeUdpLink(u32 seed = 1) : mRandom(seed) {}

  // Per-datagram chances, in percent.
  int mDrop = 0;
  int mDuplicate = 0;
  bool mReorder = false;
  u64 mSent = 0;

  // A transport the sockets destroy themselves (they own their implementation).
  TFakeUdpImp* Endpoint(const char* address, u16 port) {
    return cfg::CreateObject<TFakeUdpImp>(0, cfg::TMemoryMonitorInfo(), this, address, port);
  }

  void Post(const sal::TNetAddress& from, const sal::TNetAddress& to, const void* data, s32 length) {
    ++mSent;
    TDatagram d{from, to, std::vector<u8>(static_cast<const u8*>(data), static_cast<const u8*>(data) + length)};
    mInFlight.push_back(std::move(d));
  }

  // Hands what is in flight to its receivers, through the link's faults.
  void Deliver() {
    std::vector<TDatagram> batch;
    batch.swap(mInFlight);
    if (mReorder) std::shuffle(batch.begin(), batch.end(), mRandom);
    std::uniform_int_distribution<int> percent(0, 99);
    for (const TDatagram& d : batch) {
      if (percent(mRandom) < mDrop) continue;
      const int copies = percent(mRandom) < mDuplicate ? 2 : 1;
      for (TFakeUdpImp* e : mEndpoints)
        if (e->mOpen && e->mAddress == d.to)
          for (int c = 0; c < copies; ++c) e->Inject(d.bytes.data(), s32(d.bytes.size()), d.from.mAddress, d.from.mPort);
    }
  }

  std::vector<TFakeUdpImp*> mEndpoints;
  std::vector<TDatagram> mInFlight;
  std::mt19937 mRandom;
};

inline TFakeUdpImp::TFakeUdpImp(TFakeUdpLink* link, const char* address, u16 port) : mLink(link) {
  u32 a = 0;
  sal::ParseIPv4(address, &a);
  mAddress.mAddress = a;
  mAddress.mPort = sal::HostToNet16(port);
  link->mEndpoints.push_back(this);
}

inline TFakeUdpImp::~TFakeUdpImp() {
  auto& e = mLink->mEndpoints;
  e.erase(std::remove(e.begin(), e.end(), this), e.end());
}

inline s32 TFakeUdpImp::SendTo(const void* data, s32 length, const sal::TNetAddress& to) {
  if (!mOpen) return -1;
  mLink->Post(mAddress, to, data, length);
  return length;
}

}  // namespace qoz::test
