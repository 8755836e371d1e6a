#pragma once
// Buffers shared by the socket implementations: the stream receive buffer, the received datagram
// and the queues of received datagrams.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/types.h"

namespace qoz::sal {

class CNetByteBuffer {
 public:
  CNetByteBuffer() = default;
  ~CNetByteBuffer();
  CNetByteBuffer(const CNetByteBuffer&) = delete;
  CNetByteBuffer& operator=(const CNetByteBuffer&) = delete;

  bool Init(s32 capacity);
  // Room for n more bytes after the write position.
  bool Reserve(s32 n);
  u8* GetWritePointer() const { return mWrite < mCapacity ? mBytes + mWrite : nullptr; }
  s32 GetFreeSize() const { return mCapacity - mWrite; }
  void Commit(s32 n);
  s32 GetUnreadSize() const { return mWrite - mRead; }
  s32 Read(void* destination, s32 n);
  void Clear() { mRead = mWrite = 0; }
  s32 GetCapacity() const { return mCapacity; }
  s32 GetReadPos() const { return mRead; }
  s32 GetWritePos() const { return mWrite; }
  const u8* GetBytes() const { return mBytes; }

 private:
  u8* mBytes = nullptr;
  s32 mCapacity = 0;
  s32 mWrite = 0;
  s32 mRead = 0;
};

// One received datagram, counted.
class CNetPacket : public dtl::CRefCount {
 public:
  // Null when the memory is not there.
  static CNetPacket* Create(const void* bytes, s32 length, u32 address, u16 port);
  ~CNetPacket();

  u8* mBytes = nullptr;
  s32 mLength = 0;
  u32 mAddress = 0;
  u16 mPort = 0;
};

using TPacketRef = dtl::CRefPtr<CNetPacket>;

// A ring of counted datagrams that grows by 100 slots when full and never shrinks. Sizes are
// reported without the protocol header (16 bytes for reliable datagrams, 12 for multicast).
class CNetRecvBuffer {
 public:
  static constexpr u32 kGrowth = 100;

  explicit CNetRecvBuffer(s32 headerSize);
  ~CNetRecvBuffer();
  CNetRecvBuffer(const CNetRecvBuffer&) = delete;
  CNetRecvBuffer& operator=(const CNetRecvBuffer&) = delete;

  bool Push(const TPacketRef& packet);
  s32 PeekSize() const;
  const CNetPacket* Front() const;
  bool Pop(TPacketRef& out);
  s32 TotalPayload() const;
  void Clear();
  bool IsEmpty() const { return mRead == mWrite; }
  u32 GetCount() const { return mWrite >= mRead ? mWrite - mRead : mSlotCount - mRead + mWrite; }
  u32 GetSlotCount() const { return mSlotCount; }
  s32 GetHeaderSize() const { return mHeaderSize; }

 private:
  TPacketRef* mSlots = nullptr;
  u32 mSlotCount = 0;
  u32 mRead = 0;
  u32 mWrite = 0;
  s32 mHeaderSize;
};

class CNetRecvBufferUdp : public CNetRecvBuffer {
 public:
  CNetRecvBufferUdp() : CNetRecvBuffer(16) {}
};

class CNetRecvBufferMCast : public CNetRecvBuffer {
 public:
  CNetRecvBufferMCast() : CNetRecvBuffer(12) {}
};

}  // namespace qoz::sal
