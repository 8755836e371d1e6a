// The relay records and the envelope of relayed messages.
#include "qot/net/Net.h"
#include "qot/net/NetRelayRecords.h"
#include "sal/crt.h"

namespace qoz::qot {

namespace {

void PutU16(u8* p, u16 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
}
void PutU32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = u8(v >> (8 * i));
}
u16 GetU16(const u8* p) { return u16(p[0] | p[1] << 8); }
u32 GetU32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

void PutId(u8* p, const qotNetInt64& id) {
  PutU32(p, id.mLow);
  PutU32(p + 4, id.mHigh);
}
qotNetInt64 GetId(const u8* p) {
  qotNetInt64 id;
  id.mLow = GetU32(p);
  id.mHigh = GetU32(p + 4);
  return id;
}

}  // namespace

void CopyBridgeHost(TBridgeHost& out, const char* field) {
  u32 n = 0;
  if (field)
    while (n < kBridgeHostSize && field[n]) ++n;
  if (n) sal::MemCopy(out, field, n);
  out[n] = 0;
}

void FillBridgeHost(char (&field)[kBridgeHostSize], const char* text) {
  u32 n = 0;
  if (text)
    while (n < kBridgeHostSize && text[n]) ++n;
  for (u32 i = 0; i < kBridgeHostSize; ++i) field[i] = i < n ? text[i] : 0;
}

void TResNextBridgeInfoMsg::Write(u8* out) const {
  sal::MemCopy(out, mHost, kBridgeHostSize);
  PutU16(out + 64, mPort);
}
void TResNextBridgeInfoMsg::Read(const u8* in) {
  sal::MemCopy(mHost, in, kBridgeHostSize);
  mPort = GetU16(in + 64);
}

void TInfBridgeInfoMsg::Write(u8* out) const {
  PutU16(out, mPort);
  sal::MemCopy(out + 2, mHost, kBridgeHostSize);
}
void TInfBridgeInfoMsg::Read(const u8* in) {
  mPort = GetU16(in);
  sal::MemCopy(mHost, in + 2, kBridgeHostSize);
}

void TAskAcceptNewClientMsg::Write(u8* out) const { PutId(out, mClientId); }
void TAskAcceptNewClientMsg::Read(const u8* in) { mClientId = GetId(in); }

void TResAcceptNewClientMsg::Write(u8* out) const {
  PutId(out, mClientId);
  PutId(out + 8, mNewId);
}
void TResAcceptNewClientMsg::Read(const u8* in) {
  mClientId = GetId(in);
  mNewId = GetId(in + 8);
}

void TInfClientLostMsg::Write(u8* out) const { PutId(out, mId); }
void TInfClientLostMsg::Read(const u8* in) { mId = GetId(in); }

void TResConnectRemoteListenerMsg::Write(u8* out) const {
  PutId(out, mId);
  PutU32(out + 8, u32(mResult));
}
void TResConnectRemoteListenerMsg::Read(const u8* in) {
  mId = GetId(in);
  mResult = s32(GetU32(in + 8));
}

void TAskBroadcastingEnabled::Write(u8* out) const { out[0] = mEnabled; }
void TAskBroadcastingEnabled::Read(const u8* in) { mEnabled = in[0]; }

qotNetData MakeNetIdMsg(const qotNetInt64& id) {
  u8 bytes[8];
  PutId(bytes, id);
  return qotNetData::CreateWithData(dtl::TypeId<qotNetInt64>::Get(), 8, bytes, 8);
}

bool ReadNetIdMsg(const qotNetData& payload, qotNetInt64& id) {
  if (!payload.IsValid() || payload.GetSize() != 8 || !payload.GetBuffer()) return false;
  id = GetId(payload.GetBuffer());
  return true;
}

qotNetData WrapNetEnvelope(const qotNetInt64& id, const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  CTempBuffer frame(desc, payload, flags, true);
  if (!frame.GetBytes() || frame.mSize <= 0) return qotNetData();
  u8 header[kNetEnvelopeHeaderSize];
  PutId(header, id);
  PutU32(header + 8, u32(frame.mSize));
  qotNetData envelope = qotNetData::Create(nullptr, kNetDataVariable);
  if (!envelope.Append(header, s32(kNetEnvelopeHeaderSize)) || !envelope.Append(frame.GetBytes(), frame.mSize))
    return qotNetData();
  return envelope;
}

bool CNetEnvelopeReader::PeekId(const qotNetData& envelope, qotNetInt64& id) {
  if (!envelope.IsValid() || envelope.GetSize() < s32(kNetEnvelopeHeaderSize) || !envelope.GetBuffer()) return false;
  id = GetId(envelope.GetBuffer());
  return true;
}

CNetEnvelopeReader::EResult CNetEnvelopeReader::Read(const qotNetData& envelope, const qotNetMsgReg& registry) {
  mHeader = nullptr;
  mPayload = qotNetData();
  mDesc = qotNetMsgDesc();
  if (!PeekId(envelope, mId)) return eRead_Unreadable;
  const u8* bytes = envelope.GetBuffer();
  const u32 there = u32(envelope.GetSize()) - kNetEnvelopeHeaderSize;
  const u32 length = GetU32(bytes + 8);
  if (length == 0) return eRead_Ignored;
  // The relay's length is trusted for nothing: the frame must lie inside the envelope, hold its own
  // header and stay under the frame limit, and the frame's own length must end inside it.
  if (length > there || length < kNetFrameHeaderSize || length - kNetFrameHeaderSize > GetMaxNetFrameLength())
    return eRead_Unreadable;
  const u8* frame = bytes + kNetEnvelopeHeaderSize;
  if (GetU32(frame + 4) > length - kNetFrameHeaderSize) return eRead_Unreadable;
  if (!registry.IsValid() || !mBuffer.Init(s32(length), registry) || !mBuffer.GetWriteArea()) return eRead_Unreadable;
  sal::MemCopy(mBuffer.GetWriteArea(), frame, length);
  mBuffer.Commit(s32(length));
  mDesc = mBuffer.PeekMsg();
  if (!mDesc.IsValid()) return eRead_Ignored;
  mBuffer.ReadMsg(&mHeader, mPayload, true);
  return eRead_Message;
}

}  // namespace qoz::qot
