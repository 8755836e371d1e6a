#include "com/kit/KitWire.h"

#include <enet/enet.h>

#include <cstddef>
#include <cstring>

#include "com/kit/MessageIdentifiers.h"

namespace qoz::com::kit::wire {

namespace {

// Marks the kit's datagrams apart from ENet's own.
constexpr u8 kOfflineMark[16] = {0x4b, 0x9e, 0x17, 0xd2, 0x60, 0x3a, 0xc5, 0x88, 0x0f, 0xe1, 0x5b, 0x74, 0xa9, 0x26, 0xbd, 0x43};

void PutBig(u8* p, u64 v, u32 bytes) {
  for (u32 i = 0; i < bytes; ++i) p[i] = u8(v >> (8 * (bytes - 1 - i)));
}

u64 GetBig(const u8* p, u32 bytes) {
  u64 v = 0;
  for (u32 i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

void WriteGuidMessage(const TGuidMessage& m, u8 (&out)[kGuidMessageBytes]) {
  out[0] = ID_CONNECTION_GUID;
  PutBig(out + 1, m.guid.g, 8);
  out[9] = m.flags;
  out[10] = m.version;
}

bool ReadGuidMessage(const u8* data, u32 length, TGuidMessage& out) {
  if (length != kGuidMessageBytes || data[0] != ID_CONNECTION_GUID) return false;
  out.guid = RakNetGUID(GetBig(data + 1, 8));
  out.flags = data[9];
  out.version = data[10];
  return true;
}

void WriteNoThreadMessage(const TNoThreadMessage& m, u8 (&out)[kNoThreadMessageBytes]) {
  out[0] = ID_CONNECTED_PONG_NOTHREAD;
  PutBig(out + 1, m.time, 8);
  PutBig(out + 9, m.echoed, 8);
  PutBig(out + 17, m.heldMs, 4);
}

bool ReadNoThreadMessage(const u8* data, u32 length, TNoThreadMessage& out) {
  if (length != kNoThreadMessageBytes || data[0] != ID_CONNECTED_PONG_NOTHREAD) return false;
  out.time = GetBig(data + 1, 8);
  out.echoed = GetBig(data + 9, 8);
  out.heldMs = u32(GetBig(data + 17, 4));
  return true;
}

void WritePing(const TPing& m, u8 (&out)[kPingBytes]) {
  out[0] = m.openConnectionsOnly ? ID_UNCONNECTED_PING_OPEN_CONNECTIONS : ID_UNCONNECTED_PING;
  PutBig(out + 1, m.time, 8);
  PutBig(out + 9, m.socket, 2);
  std::memcpy(out + 11, kOfflineMark, sizeof(kOfflineMark));
}

bool ReadPing(const u8* data, u32 length, TPing& out) {
  if (length != kPingBytes || (data[0] != ID_UNCONNECTED_PING && data[0] != ID_UNCONNECTED_PING_OPEN_CONNECTIONS) ||
      std::memcmp(data + 11, kOfflineMark, sizeof(kOfflineMark)) != 0)
    return false;
  out.openConnectionsOnly = data[0] == ID_UNCONNECTED_PING_OPEN_CONNECTIONS;
  out.time = GetBig(data + 1, 8);
  out.socket = u16(GetBig(data + 9, 2));
  return true;
}

void WritePong(const TPong& m, u8 (&out)[kPongBytes]) {
  out[0] = ID_UNCONNECTED_PONG;
  PutBig(out + 1, m.time, 8);
  PutBig(out + 9, m.socket, 2);
  out[11] = 4;
  PutBig(out + 12, u32(~m.seen.address), 4);
  PutBig(out + 16, m.seen.port, 2);
  std::memcpy(out + 18, kOfflineMark, sizeof(kOfflineMark));
}

bool ReadPong(const u8* data, u32 length, TPong& out) {
  // Only kind 4 addresses are known.
  if (length != kPongBytes || data[0] != ID_UNCONNECTED_PONG || data[11] != 4 ||
      std::memcmp(data + 18, kOfflineMark, sizeof(kOfflineMark)) != 0)
    return false;
  out.time = GetBig(data + 1, 8);
  out.socket = u16(GetBig(data + 9, 2));
  out.seen = SystemAddress(~u32(GetBig(data + 12, 4)), u16(GetBig(data + 16, 2)));
  return true;
}

void WriteRefusal(u32 connectId, u8 (&out)[kRefusalBytes]) {
  out[0] = ID_INCOMPATIBLE_PROTOCOL_VERSION;
  std::memcpy(out + 1, &connectId, 4);
  std::memcpy(out + 5, kOfflineMark, sizeof(kOfflineMark));
}

bool ReadRefusal(const u8* data, u32 length, u32& connectId) {
  if (length != kRefusalBytes || data[0] != ID_INCOMPATIBLE_PROTOCOL_VERSION ||
      std::memcmp(data + 5, kOfflineMark, sizeof(kOfflineMark)) != 0)
    return false;
  std::memcpy(&connectId, data + 1, 4);
  return true;
}

namespace {
// Where the connect command of ENet's connect datagram starts when the sender's checksum choice is
// `withSum` (a connect travels alone in its datagram); 0 when the datagram is no such connect.
u32 ConnectCommand(const u8* bytes, u32 length, bool withSum) {
  if (length < 2) return 0;
  const u32 peerId = u32(bytes[0]) << 8 | bytes[1];
  if ((peerId & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) || (peerId & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID)
    return 0;
  const u32 header = (peerId & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : offsetof(ENetProtocolHeader, sentTime);
  const u32 command = header + (withSum ? 4 : 0);
  if (length != command + sizeof(ENetProtocolConnect) ||
      (bytes[command] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
    return 0;
  return command;
}
}  // namespace

// A host that checks sums adds four bytes of sum after the header; ENet reads no datagram made with
// the other choice, so the kit looks at the connect itself.
bool ReadConnectWithOtherChecksum(const u8* bytes, u32 length, bool checksum, u32& connectId) {
  const u32 command = ConnectCommand(bytes, length, !checksum);
  if (!command) return false;
  if (!checksum) {
    // The sum of a connect is taken with its own place zeroed.
    const u32 header = command - 4;
    u8 copy[sizeof(ENetProtocolHeader) + 4 + sizeof(ENetProtocolConnect)];
    std::memcpy(copy, bytes, length);
    u32 sent = 0;
    std::memcpy(&sent, copy + header, 4);
    std::memset(copy + header, 0, 4);
    ENetBuffer buffer;
    buffer.data = copy;
    buffer.dataLength = length;
    if (enet_crc32(&buffer, 1) != sent) return false;
  }
  std::memcpy(&connectId, bytes + command + offsetof(ENetProtocolConnect, connectID), 4);
  return true;
}

bool ReadConnect(const u8* bytes, u32 length, bool checksum, u32& connectId) {
  const u32 command = ConnectCommand(bytes, length, checksum);
  if (!command) return false;
  std::memcpy(&connectId, bytes + command + offsetof(ENetProtocolConnect, connectID), 4);
  return true;
}

}  // namespace qoz::com::kit::wire
