#pragma once
// The game-session message on the wire. A session message travels peer to peer as one kit packet:
// [u8 129 ID_USER_PACKET_GAME_MSG][frame], or arrives relayed inside a rooms bit-stream
// notification as [u32 bit count, big-endian][frame]. The frame, little-endian:
//   0  u16 message id (0xFFFF for an empty descriptor)
//   2  u16 send flags (bit 1: unreliable); handed to the handlers, not interpreted
//   4  u32 payload length L
//   8  L payload bytes, scrambled when both peers scramble
// A received frame is at most 65535 bytes, header included; frames are built in a pool of four
// lent buffers.
#include "com/comMsgDesc.h"
#include "com/game_session/CDirectConnet_RakNet.h"
#include "com/kit/BitStream.h"
#include "com/kit/CEncripterMsg.h"
#include "qot/net/Net.h"

namespace qoz::com {

constexpr u32 kSessionFrameHeaderSize = 8;
constexpr u32 kMaxSessionFrameBytes = 65535;
constexpr u16 kSendFlagUnreliable = 2;

// The first 8 bytes as the receiving handlers see them.
struct TSessionMsgHeader {
  u16 mId = 0;
  u16 mFlags = 0;
  u32 mLength = 0;
};
bool ReadSessionMsgHeader(const u8* bytes, u32 length, TSessionMsgHeader& header);

// A buffer lent from the engine's pool of four network buffers (51,200 bytes each, made on first
// use, grown on demand, freed at the network's shutdown) to build one outgoing frame.
class CTempBuffer_comMsg {
 public:
  // Lends a buffer of at least n bytes (giving back what this holder had); null when all four are
  // lent or the memory is not there.
  u8* Get(s32 n) {
    mLength = -1;
    return mBuffer.GetBuffer(n);
  }
  void Release() {
    mBuffer.ReleaseBuffer();
    mLength = -1;
  }
  u8* GetBytes() const { return mBuffer.GetBytes(); }
  // The frame's length, -1 while no frame was built.
  s32 GetLength() const { return mLength; }

  s32 mLength = -1;

 private:
  qot::CTempBuffer mBuffer;
};

// Builds the frame of a message into out: false (out holds nothing, length -1) when the payload
// does not fit the descriptor (type, fixed size), no buffer is free, or the frame would pass
// kMaxSessionFrameBytes, which no receiver takes. With a scrambler the payload is scrambled for
// the peer on the wire and left as it was in the caller's block. lead bytes are kept free before
// the frame (for the packet's id byte): the frame starts at GetBytes() + lead.
bool BuildFrame(const comMsgDesc& desc, const qotNetData& payload, u16 flags, const kit::RakNetGUID& peer,
                const kit::CEncripterMsg* scrambler, CTempBuffer_comMsg& out, u32 lead = 0);

// The descriptor a received frame names: empty unless the frame holds its header, its length
// field fits the bytes, and the registry's id table knows the id.
comMsgDesc ReadFrameHeader(const comMsgReg& registry, u32 length, const u8* bytes);
// The whole frame: header (pointing into bytes), descriptor and payload block. A variable payload
// takes L bytes (bytes past L are ignored); a fixed one exactly its size; none, any bytes after
// the header are ignored. The scrambler unscrambles a copy, never the given bytes.
bool ReadFrame(const comMsgReg& registry, u32 length, const u8* bytes, const u8** header, comMsgDesc& desc,
               qotNetData& payload, u64 senderGuid, const kit::CEncripterMsg* scrambler);

// The frame inside a rooms bit-stream notification's bit block, copied into out (capacity at least
// kMaxSessionFrameBytes + 1). The bit count is checked against the bits the block holds and the
// frame limit before anything is read.
bool ReadRelayedFrame(kit::BitStream& block, u8* out, u32 capacity, u32& length);
// The same block written, for the room server's relay and the tests.
void WriteRelayedFrame(kit::BitStream& block, const u8* frame, u32 length);

// "EXTERNAL_ID_CONNECTED_TYPE": a connection report in one fixed 36-byte layout, little-endian:
//   0 u64 GUID, 8 u16 GUID system index, 10 u16 0, 12 u32 IPv4 address (a.b.c.d as a << 24 | ...),
//   16 u16 port, 18 u16 address system index, 20 12 bytes 0, 32 i32 link state (0 to 7).
constexpr s32 kConnectedTypeSize = 36;
void WriteConnectedType(u8* out, const TResultConexion& report);
// False for any other length or a link state outside 0 to 7.
bool ReadConnectedType(const u8* bytes, s32 size, TResultConexion& report);
qotNetData MakeConnectedTypeData(const TResultConexion& report);

}  // namespace qoz::com
