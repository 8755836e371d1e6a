#pragma once
// What relayed connections say to the relay server (the bridge) and its directory, and the
// envelope "BehalfRemoteConn" in which engine messages travel through the bridge. Records are
// written and read field by field, little-endian; the structs only hold the values.
#include <cstddef>

#include "qot/net/CNetMsgBuffer.h"
#include "qot/net/qotNetData.h"
#include "qot/net/qotNetInt64.h"
#include "qot/net/qotNetMsgReg.h"
#include "qot/types.h"

namespace qoz::qot {

// Host fields are 64 characters, NUL padded; a host of exactly 64 characters has no terminator.
constexpr u32 kBridgeHostSize = 64;
using TBridgeHost = char[kBridgeHostSize + 1];

// Copies at most 64 characters of a host field and always terminates.
void CopyBridgeHost(TBridgeHost& out, const char* field);
// Fills a host field from a text: cut to 64 characters, NUL padded.
void FillBridgeHost(char (&field)[kBridgeHostSize], const char* text);

// "ResNextBridgeInfo": the bridge a remote listener is to use.
struct TResNextBridgeInfoMsg {
  static constexpr s32 kSize = 66;
  char mHost[kBridgeHostSize] = {};
  u16 mPort = 0;
  void Write(u8* out) const;
  void Read(const u8* in);
};
static_assert(sizeof(TResNextBridgeInfoMsg) == 66 && offsetof(TResNextBridgeInfoMsg, mPort) == 64);

// "InfBridgeInfo": the bridge tells a remote listener where it is reached.
struct TInfBridgeInfoMsg {
  static constexpr s32 kSize = 66;
  u16 mPort = 0;
  char mHost[kBridgeHostSize] = {};
  void Write(u8* out) const;
  void Read(const u8* in);
};
static_assert(sizeof(TInfBridgeInfoMsg) == 66 && offsetof(TInfBridgeInfoMsg, mHost) == 2);

// "AskAcceptNewClient": the client's id at the bridge.
struct TAskAcceptNewClientMsg {
  static constexpr s32 kSize = 8;
  qotNetInt64 mClientId;
  void Write(u8* out) const;
  void Read(const u8* in);
};
static_assert(sizeof(TAskAcceptNewClientMsg) == 8);

// "ResAcceptNewClient": the client's id at the bridge, then the id of the behalf connection that
// stands for it.
struct TResAcceptNewClientMsg {
  static constexpr s32 kSize = 16;
  qotNetInt64 mClientId;
  qotNetInt64 mNewId;
  void Write(u8* out) const;
  void Read(const u8* in);
};
static_assert(sizeof(TResAcceptNewClientMsg) == 16 && offsetof(TResAcceptNewClientMsg, mNewId) == 8);

// "InfClientLost": the id of the behalf connection whose client went.
struct TInfClientLostMsg {
  static constexpr s32 kSize = 8;
  qotNetInt64 mId;
  void Write(u8* out) const;
  void Read(const u8* in);
};
static_assert(sizeof(TInfClientLostMsg) == 8);

// "ResConnectRemoteListener": the client's new id, and 1 when it is connected.
struct TResConnectRemoteListenerMsg {
  static constexpr s32 kSize = 12;
  qotNetInt64 mId;
  s32 mResult = 0;
  void Write(u8* out) const;
  void Read(const u8* in);
};
static_assert(sizeof(TResConnectRemoteListenerMsg) == 12 && offsetof(TResConnectRemoteListenerMsg, mResult) == 8);

// "AskBroadcastingEnabled".
struct TAskBroadcastingEnabled {
  static constexpr s32 kSize = 1;
  u8 mEnabled = 0;
  void Write(u8* out) const;
  void Read(const u8* in);
};
static_assert(sizeof(TAskBroadcastingEnabled) == 1);

// A payload block of the record's type and size.
template <class T>
qotNetData MakeRelayMsg(const T& record) {
  u8 bytes[T::kSize];
  record.Write(bytes);
  return qotNetData::CreateWithData(dtl::TypeId<T>::Get(), T::kSize, bytes, T::kSize);
}
// False, leaving the record alone, for a payload of another size (the dispatchers hand a payload
// that did not fit its description over empty).
template <class T>
bool ReadRelayMsg(const qotNetData& payload, T& record) {
  if (!payload.IsValid() || payload.GetSize() != T::kSize || !payload.GetBuffer()) return false;
  record.Read(payload.GetBuffer());
  return true;
}
// The payloads of "ResRemoteConnId" and "AskConnectRemoteListener": one network id.
qotNetData MakeNetIdMsg(const qotNetInt64& id);
bool ReadNetIdMsg(const qotNetData& payload, qotNetInt64& id);

// Envelope: u64 connection id (low word, then high word), u32 frame length, the frame.
constexpr u32 kNetEnvelopeHeaderSize = 12;

// The envelope of one message for the connection with that id: empty when the frame cannot be
// built (the payload does not fit the description, or no temporary buffer is free).
qotNetData WrapNetEnvelope(const qotNetInt64& id, const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags);

// Takes the message out of an envelope that came from the bridge. The envelope is outside input:
// its length is checked against the bytes really there and against the frame limit before the
// frame is read.
class CNetEnvelopeReader {
 public:
  enum EResult : s32 {
    eRead_Message = 0,
    // A frame length of 0, or a message id the registry does not hold.
    eRead_Ignored = 1,
    // Shorter than its header, a length past the bytes there or the frame limit, or a frame
    // whose own length does not fit inside the envelope.
    eRead_Unreadable = 2,
  };

  // The id an envelope carries; false when it is too short to carry one.
  static bool PeekId(const qotNetData& envelope, qotNetInt64& id);

  // On eRead_Message the header, payload and description stay valid until the next Read or the
  // reader's end. A fixed-size payload of another length arrives empty, as on a socket.
  EResult Read(const qotNetData& envelope, const qotNetMsgReg& registry);

  qotNetInt64 mId;
  const u8* mHeader = nullptr;
  qotNetData mPayload;
  qotNetMsgDesc mDesc;

 private:
  CNetMsgBuffer mBuffer;
};

}  // namespace qoz::qot
