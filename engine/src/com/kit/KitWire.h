#pragma once
// The kit's own messages on the wire, read and written in one place: the GUID message each side of
// a connection sends first, the no-thread timing message, and the unconnected ping and pong
// datagrams, and the refusal of a connection attempt made with the other checksum choice. Every
// reader takes its message only at its exact size.
#include "com/kit/KitTypes.h"

namespace qoz::com::kit::wire {

constexpr u32 kGuidMessageBytes = 1 + 8 + 1 + 1;
constexpr u32 kNoThreadMessageBytes = 1 + 8 + 8 + 4;
constexpr u32 kPingBytes = 1 + 8 + 2 + 16;
constexpr u32 kPongBytes = 1 + 8 + 2 + 7 + 16;
// What the application receives of a pong: the datagram without its mark.
constexpr u32 kPongPacketBytes = kPongBytes - 16;
// [u8 ID_INCOMPATIBLE_PROTOCOL_VERSION][u32 ENet connect id, as ENet carries it][mark]
constexpr u32 kRefusalBytes = 1 + 4 + 16;
constexpr u8 kFlagChecksum = 1;
constexpr u8 kFlagScramble = 2;

struct TGuidMessage {
  RakNetGUID guid;
  u8 flags = 0;
  u8 version = 0;
};

struct TNoThreadMessage {
  u64 time = 0;
  u64 echoed = 0;
  u32 heldMs = 0;
};

struct TPing {
  bool openConnectionsOnly = false;
  u64 time = 0;
  u16 socket = 0;
};

struct TPong {
  u64 time = 0;
  u16 socket = 0;
  SystemAddress seen;
};

void WriteGuidMessage(const TGuidMessage& m, u8 (&out)[kGuidMessageBytes]);
bool ReadGuidMessage(const u8* data, u32 length, TGuidMessage& out);
void WriteNoThreadMessage(const TNoThreadMessage& m, u8 (&out)[kNoThreadMessageBytes]);
bool ReadNoThreadMessage(const u8* data, u32 length, TNoThreadMessage& out);
void WritePing(const TPing& m, u8 (&out)[kPingBytes]);
bool ReadPing(const u8* data, u32 length, TPing& out);
void WritePong(const TPong& m, u8 (&out)[kPongBytes]);
bool ReadPong(const u8* data, u32 length, TPong& out);
void WriteRefusal(u32 connectId, u8 (&out)[kRefusalBytes]);
bool ReadRefusal(const u8* data, u32 length, u32& connectId);
// ENet's connect datagram sent by a host whose checksum choice is not `checksum`; gives the attempt's
// connect id.
bool ReadConnectWithOtherChecksum(const u8* data, u32 length, bool checksum, u32& connectId);
// ENet's connect datagram as a host with the same checksum choice sends it; gives the attempt's connect
// id as the datagram carries it (ENet keeps it so in the peer).
bool ReadConnect(const u8* data, u32 length, bool checksum, u32& connectId);

}  // namespace qoz::com::kit::wire
