// Engine message frames: writing and the receive buffer.
#include "qot/net/CNetMsgBuffer.h"

#include "qot/mem/memory.h"
#include "qot/net/Net.h"
#include "sal/crt.h"

namespace qoz::qot {

namespace {

u32 gMaxFrameLength = kDefaultMaxNetFrameLength;

u32 ReadU32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
u16 ReadU16(const u8* p) { return u16(p[0] | p[1] << 8); }

// Takes at most the room left in a fixed block.
class CFixedMemOutputStream : public IOutputStream {
 public:
  CFixedMemOutputStream(u8* bytes, u32 capacity) : mBytes(bytes), mCapacity(capacity) {}
  u32 Write(const void* data, u32 n) override {
    const u32 take = n < mCapacity - mSize ? n : mCapacity - mSize;
    if (take) sal::MemCopy(mBytes + mSize, data, take);
    mSize += take;
    return take;
  }
  u32 mSize = 0;

 private:
  u8* mBytes;
  u32 mCapacity;
};

bool PayloadFits(const qotNetMsgDesc& desc, const qotNetData& payload) {
  if (payload.IsValid()) return payload.GetTypeId() == desc.GetTypeId();
  return desc.GetTypeId() == nullptr;
}

}  // namespace

void SetMaxNetFrameLength(u32 bytes) { gMaxFrameLength = bytes; }
u32 GetMaxNetFrameLength() { return gMaxFrameLength; }

bool WriteNetMsg(IOutputStream* stream, const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags, bool copy) {
  if (!stream || !PayloadFits(desc, payload)) return false;
  const u32 length = u32(payload.GetSize());
  if (length > gMaxFrameLength) return false;
  const u16 id = desc.GetId();
  const u8 header[kNetFrameHeaderSize] = {u8(id),          u8(id >> 8),          u8(flags),           u8(flags >> 8),
                                          u8(length),      u8(length >> 8),      u8(length >> 16),    u8(length >> 24)};
  if (stream->Write(header, kNetFrameHeaderSize) != kNetFrameHeaderSize) return false;
  if (length == 0) return true;
  // The stream takes its own copy of the bytes either way: the copy option asks for nothing more, and
  // a block in between only cost an allocation and a copy per message.
  (void)copy;
  return stream->Write(payload.GetBuffer(), length) == length;
}

CTempBuffer::CTempBuffer(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags, bool copy) {
  const s64 size = s64(kNetFrameHeaderSize) + payload.GetSize();
  if (size <= 0x7FFFFFFF && GetBuffer(s32(size))) {
    CFixedMemOutputStream stream(mBytes, u32(size));
    if (WriteNetMsg(&stream, desc, payload, flags, copy)) {
      mSize = s32(size);
      return;
    }
  }
  ReleaseBuffer();
  mSize = -1;
}

CNetMsgBuffer::~CNetMsgBuffer() {
  if (mBytes) mem::Free(mBytes, nullptr);
}

bool CNetMsgBuffer::Init(s32 capacity, const qotNetMsgReg& registry) {
  if (mBytes) mem::Free(mBytes, nullptr);
  mBytes = nullptr;
  mCapacity = mWritePos = mReadPos = 0;
  mError = 0;
  mRegistry = registry;
  if (capacity < 0) return false;
  mBytes = static_cast<u8*>(mem::Alloc(u32(capacity ? capacity : 1), 0, nullptr));
  mCapacity = mBytes ? capacity : 0;
  return mBytes && registry.IsValid();
}

bool CNetMsgBuffer::Reserve(s32 n) {
  if (n <= 0 || n < mCapacity - mWritePos) return true;
  const s32 unread = mWritePos - mReadPos;
  if (s64(n) > s64(mCapacity) + mReadPos - mWritePos) {
    s64 size = s64(n) + unread;
    if (size > 0x7FFFFFFF) return false;
    // Grown by at least half again: a reader that asks for a little more each time does not pay
    // for a new block on every call.
    const s64 half = s64(mCapacity) + mCapacity / 2;
    if (size < half) size = half < 0x7FFFFFFF ? half : 0x7FFFFFFF;
    u8* grown = static_cast<u8*>(mem::Alloc(u32(size), 0, nullptr));
    if (!grown) return false;
    if (unread) sal::MemCopy(grown, mBytes + mReadPos, u32(unread));
    mem::Free(mBytes, nullptr);
    mBytes = grown;
    mCapacity = s32(size);
  } else if (unread) {
    sal::MemMove(mBytes, mBytes + mReadPos, u32(unread));
  }
  mWritePos = unread;
  mReadPos = 0;
  return true;
}

u8* CNetMsgBuffer::GetWriteArea() { return mBytes && mCapacity - mWritePos > 0 ? mBytes + mWritePos : nullptr; }

void CNetMsgBuffer::Commit(s32 n) {
  if (n >= 0 && s64(mWritePos) + n <= mCapacity) mWritePos += n;
}

qotNetMsgDesc CNetMsgBuffer::PeekMsg() {
  while (!mError && mWritePos - mReadPos >= s32(kNetFrameHeaderSize)) {
    const u8* frame = mBytes + mReadPos;
    const u32 length = ReadU32(frame + 4);
    if (length > gMaxFrameLength || length > u32(0x7FFFFFFF - kNetFrameHeaderSize)) {
      mError = 1;
      break;
    }
    const s32 whole = s32(length + kNetFrameHeaderSize);
    if (mWritePos - mReadPos < whole) break;
    const u16 id = ReadU16(frame);
    if (mRegistry.IsValidId(id)) return mRegistry.FindMsgById(id);
    mReadPos += whole;
  }
  return qotNetMsgDesc();
}

bool CNetMsgBuffer::ReadMsg(const u8** header, qotNetData& payload, bool copy) {
  payload = qotNetData();
  if (mError || mWritePos - mReadPos < s32(kNetFrameHeaderSize)) return false;
  const u8* frame = mBytes + mReadPos;
  const u32 length = ReadU32(frame + 4);
  // Only a whole frame that PeekMsg accepted is taken.
  if (length > gMaxFrameLength || s64(length) + kNetFrameHeaderSize > mWritePos - mReadPos) return false;
  if (header) *header = frame;
  const qotNetMsgDesc desc = mRegistry.FindMsgById(ReadU16(frame));
  const u8* bytes = frame + kNetFrameHeaderSize;
  mReadPos += s32(kNetFrameHeaderSize + length);
  const s32 size = desc.GetSize();
  if (!desc.IsValid()) return false;
  if (size == kNetMsgVariable) {
    payload = qotNetData::Create(desc.GetTypeId(), kNetDataVariable);
    // The payload holds its own copy of the bytes with or without the copy option.
    (void)copy;
    return payload.Append(bytes, s32(length));
  }
  if (size > 0) {
    if (length == 0 || length != u32(size)) return false;
    payload = qotNetData::CreateWithData(desc.GetTypeId(), size, bytes, size);
    return payload.IsValid();
  }
  return size == 0;
}

}  // namespace qoz::qot
