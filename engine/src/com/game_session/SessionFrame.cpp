#include "com/game_session/SessionFrame.h"

#include <cstring>


namespace qoz::com {

namespace {

void PutU16(u8* out, u16 v) {
  out[0] = u8(v);
  out[1] = u8(v >> 8);
}
void PutU32(u8* out, u32 v) {
  for (u32 i = 0; i < 4; ++i) out[i] = u8(v >> (8 * i));
}
void PutU64(u8* out, u64 v) {
  for (u32 i = 0; i < 8; ++i) out[i] = u8(v >> (8 * i));
}
u16 GetU16(const u8* in) { return u16(in[0] | (u32(in[1]) << 8)); }
u32 GetU32(const u8* in) {
  u32 v = 0;
  for (u32 i = 0; i < 4; ++i) v |= u32(in[i]) << (8 * i);
  return v;
}
u64 GetU64(const u8* in) {
  u64 v = 0;
  for (u32 i = 0; i < 8; ++i) v |= u64(in[i]) << (8 * i);
  return v;
}

bool PayloadFits(const comMsgDesc& desc, const qotNetData& payload) {
  if (!payload.IsValid()) return desc.GetType() == nullptr;
  if (payload.GetTypeId() != desc.GetType()) return false;
  const s32 size = desc.GetSize();
  if (size > 0) return payload.GetSize() == size;
  // A descriptor without payload takes none; any other has a variable one.
  if (size == 0) return payload.GetSize() == 0;
  return size == qot::kNetDataVariable && payload.GetSize() >= 0;
}

}  // namespace

// ---- frames ----

bool ReadSessionMsgHeader(const u8* bytes, u32 length, TSessionMsgHeader& header) {
  if (!bytes || length < kSessionFrameHeaderSize) return false;
  header.mId = GetU16(bytes);
  header.mFlags = GetU16(bytes + 2);
  header.mLength = GetU32(bytes + 4);
  return true;
}

bool BuildFrame(const comMsgDesc& desc, const qotNetData& payload, u16 flags, const kit::RakNetGUID& peer,
                const kit::CEncripterMsg* scrambler, CTempBuffer_comMsg& out, u32 lead) {
  out.Release();
  if (!PayloadFits(desc, payload)) return false;
  const u32 length = payload.IsValid() ? u32(payload.GetSize()) : 0;
  if (length > kMaxSessionFrameBytes - kSessionFrameHeaderSize) return false;
  if (lead > 16) return false;
  u8* buffer = out.Get(s32(lead + kSessionFrameHeaderSize + length));
  if (!buffer) return false;
  u8* frame = buffer + lead;
  PutU32(frame, u32(desc.IsValid() ? desc.GetId() : kComMsgNoId) | (u32(flags) << 16));
  PutU32(frame + 4, length);
  if (length) {
    std::memcpy(frame + kSessionFrameHeaderSize, payload.GetBuffer(), length);
    // Scrambled in the frame's own copy: the caller's block is never touched.
    if (scrambler && scrambler->IsReady()) scrambler->Scramble(frame + kSessionFrameHeaderSize, length, peer.g);
  }
  out.mLength = s32(kSessionFrameHeaderSize + length);
  return true;
}

comMsgDesc ReadFrameHeader(const comMsgReg& registry, u32 length, const u8* bytes) {
  TSessionMsgHeader header;
  if (!ReadSessionMsgHeader(bytes, length, header)) return comMsgDesc();
  if (header.mLength > length - kSessionFrameHeaderSize) return comMsgDesc();
  if (!registry.HasMsgId(header.mId)) return comMsgDesc();
  return registry.FindMsgById(header.mId);
}

bool ReadFrame(const comMsgReg& registry, u32 length, const u8* bytes, const u8** header, comMsgDesc& desc,
               qotNetData& payload, u64 senderGuid, const kit::CEncripterMsg* scrambler) {
  if (header) *header = nullptr;
  desc = comMsgDesc();
  payload.Reset();
  TSessionMsgHeader h;
  if (length > kMaxSessionFrameBytes || !ReadSessionMsgHeader(bytes, length, h)) return false;
  if (header) *header = bytes;
  if (h.mLength > length - kSessionFrameHeaderSize) return false;
  if (!registry.HasMsgId(h.mId)) return false;
  desc = registry.FindMsgById(h.mId);
  if (!desc.IsValid()) return false;
  const s32 size = desc.GetSize();
  const u8* body = bytes + kSessionFrameHeaderSize;
  if (size == 0) return true;
  if (size != qot::kNetDataVariable && (size < 0 || h.mLength != u32(size))) {
    desc = comMsgDesc();
    return false;
  }
  payload = qotNetData::Create(desc.GetType(), size);
  if (!payload.IsValid()) {
    desc = comMsgDesc();
    return false;
  }
  if (h.mLength == 0) return true;
  bool ok = payload.Append(body, s32(h.mLength));
  if (ok && size > 0) ok = payload.GetSize() == size;
  // Unscrambled in the block, the session's own copy: the received bytes are left as they came.
  if (ok && scrambler && scrambler->IsReady()) scrambler->Unscramble(payload.Get()->mBytes, h.mLength, senderGuid);
  if (!ok) {
    payload.Reset();
    desc = comMsgDesc();
  }
  return ok;
}

bool ReadRelayedFrame(kit::BitStream& block, u8* out, u32 capacity, u32& length) {
  length = 0;
  if (!out) return false;
  u32 bits = 0;
  if (!block.Read(bits)) return false;
  const u32 bytes = bits / 8;
  if (bits > block.GetNumberOfUnreadBits() || bytes > kMaxSessionFrameBytes || bytes > capacity) return false;
  if (!block.ReadBits(out, bytes * 8)) return false;
  length = bytes;
  return true;
}

void WriteRelayedFrame(kit::BitStream& block, const u8* frame, u32 length) {
  block.Write(u32(length * 8));
  block.WriteBits(frame, length * 8);
}

// ---- the connection report ----

void WriteConnectedType(u8* out, const TResultConexion& report) {
  std::memset(out, 0, kConnectedTypeSize);
  PutU64(out, report.guid.g);
  PutU16(out + 8, report.guid.systemIndex);
  PutU32(out + 12, report.address.address);
  PutU16(out + 16, report.address.port);
  PutU16(out + 18, report.address.systemIndex);
  PutU32(out + 32, u32(report.result));
}

bool ReadConnectedType(const u8* bytes, s32 size, TResultConexion& report) {
  if (!bytes || size != kConnectedTypeSize) return false;
  const s32 state = s32(GetU32(bytes + 32));
  if (state < 0 || state > 7) return false;
  report.guid.g = GetU64(bytes);
  report.guid.systemIndex = GetU16(bytes + 8);
  report.address.address = GetU32(bytes + 12);
  report.address.port = GetU16(bytes + 16);
  report.address.systemIndex = GetU16(bytes + 18);
  report.result = state;
  return true;
}

qotNetData MakeConnectedTypeData(const TResultConexion& report) {
  u8 bytes[kConnectedTypeSize];
  WriteConnectedType(bytes, report);
  return qotNetData::CreateWithData(dtl::TypeId<TResultConexion>::Get(), kConnectedTypeSize, bytes, kConnectedTypeSize);
}

}  // namespace qoz::com
