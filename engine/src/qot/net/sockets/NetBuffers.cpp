// Buffers shared by the socket implementations.
#include "NetBuffers.h"

#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "sal/crt.h"

namespace qoz::sal {

CNetByteBuffer::~CNetByteBuffer() { qot::mem::Free(mBytes, nullptr); }

bool CNetByteBuffer::Init(s32 capacity) {
  qot::mem::Free(mBytes, nullptr);
  mBytes = capacity > 0 ? static_cast<u8*>(qot::mem::Alloc(u32(capacity), 0, nullptr)) : nullptr;
  mCapacity = mBytes ? capacity : 0;
  mRead = mWrite = 0;
  return mBytes != nullptr || capacity <= 0;
}

bool CNetByteBuffer::Reserve(s32 n) {
  if (n < 0) return false;
  if (mCapacity - mWrite >= n) return true;
  const s32 unread = mWrite - mRead;
  if (mCapacity - unread >= n) {
    MemMove(mBytes, mBytes + mRead, size_t(unread));
    mWrite = unread;
    mRead = 0;
    return true;
  }
  // Grown by at least half again, so a reader that asks for a little more each time does not pay
  // for a new block (and its first touch) on every call.
  s64 grown = s64(n) + unread;
  if (grown > 0x7FFFFFFF) return false;
  const s64 half = s64(mCapacity) + mCapacity / 2;
  if (grown < half) grown = half < 0x7FFFFFFF ? half : 0x7FFFFFFF;
  u8* bytes = static_cast<u8*>(qot::mem::Alloc(u32(grown), 0, nullptr));
  if (!bytes) return false;
  if (unread) MemCopy(bytes, mBytes + mRead, size_t(unread));
  qot::mem::Free(mBytes, nullptr);
  mBytes = bytes;
  mCapacity = s32(grown);
  mWrite = unread;
  mRead = 0;
  return true;
}

void CNetByteBuffer::Commit(s32 n) {
  if (n >= 0 && s64(mWrite) + n <= mCapacity) mWrite += n;
}

s32 CNetByteBuffer::Read(void* destination, s32 n) {
  if (n <= 0) return 0;
  const s32 count = n < mWrite - mRead ? n : mWrite - mRead;
  if (count > 0) MemCopy(destination, mBytes + mRead, size_t(count));
  mRead += count;
  return count;
}

CNetPacket* CNetPacket::Create(const void* bytes, s32 length, u32 address, u16 port) {
  if (length < 0) return nullptr;
  CNetPacket* packet = cfg::CreateObject<CNetPacket>(0);
  if (!packet) return nullptr;
  packet->mBytes = static_cast<u8*>(qot::mem::Alloc(u32(length ? length : 1), 0, nullptr));
  if (!packet->mBytes) {
    cfg::DestroyObject(0, packet);
    return nullptr;
  }
  if (length) MemCopy(packet->mBytes, bytes, size_t(length));
  packet->mLength = length;
  packet->mAddress = address;
  packet->mPort = port;
  return packet;
}

CNetPacket::~CNetPacket() { qot::mem::Free(mBytes, nullptr); }

CNetRecvBuffer::CNetRecvBuffer(s32 headerSize) : mHeaderSize(headerSize) {
  mSlots = cfg::CreateObjects<TPacketRef>(0, kGrowth);
  mSlotCount = mSlots ? kGrowth : 0;
}

CNetRecvBuffer::~CNetRecvBuffer() { cfg::DestroyObjects(0, mSlots); }

bool CNetRecvBuffer::Push(const TPacketRef& packet) {
  if (!mSlotCount) return false;
  mSlots[mWrite] = packet;
  mWrite = (mWrite + 1) % mSlotCount;
  if (mWrite != mRead) return true;
  // Full: grow, keeping the order from the read index.
  const u32 count = mSlotCount;
  TPacketRef* slots = cfg::CreateObjects<TPacketRef>(0, mSlotCount + kGrowth);
  if (!slots) {
    // Without memory the newest packet is dropped rather than overwriting the oldest.
    mWrite = (mWrite + mSlotCount - 1) % mSlotCount;
    mSlots[mWrite].reset();
    return false;
  }
  for (u32 i = 0; i < count; ++i) slots[i] = mSlots[(mRead + i) % mSlotCount];
  cfg::DestroyObjects(0, mSlots);
  mSlots = slots;
  mSlotCount += kGrowth;
  mRead = 0;
  mWrite = count;
  return true;
}

const CNetPacket* CNetRecvBuffer::Front() const { return mRead != mWrite ? mSlots[mRead].get() : nullptr; }

s32 CNetRecvBuffer::PeekSize() const {
  const CNetPacket* p = Front();
  return p ? p->mLength - mHeaderSize : 0;
}

bool CNetRecvBuffer::Pop(TPacketRef& out) {
  out.reset();
  if (mRead == mWrite) return false;
  out = mSlots[mRead];
  mSlots[mRead].reset();
  mRead = (mRead + 1) % mSlotCount;
  return true;
}

s32 CNetRecvBuffer::TotalPayload() const {
  s64 total = 0;
  for (u32 i = mRead; i != mWrite; i = (i + 1) % mSlotCount) total += mSlots[i]->mLength - mHeaderSize;
  return total > 0x7FFFFFFF ? 0x7FFFFFFF : s32(total);
}

void CNetRecvBuffer::Clear() {
  for (u32 i = 0; i < mSlotCount; ++i) mSlots[i].reset();
  mRead = mWrite = 0;
}

}  // namespace qoz::sal
