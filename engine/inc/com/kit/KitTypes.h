#pragma once
// The networking kit's plain records: GUIDs, system addresses, packets and the enumerations its peer
// answers with. The kit runs over ENet; its records live on the platform heap, since the network
// thread makes and frees them beside the main thread and the engine's allocator serves one thread.
#include "qot/types.h"

namespace qoz::com::kit {

// Milliseconds of the kit's clock (the engine clock).
using Time = u64;
Time GetTime();
Time GetTimeMS();

struct RakNetGUID {
  u64 g = ~u64(0);
  u16 systemIndex = 0xFFFF;

  RakNetGUID() = default;
  explicit RakNetGUID(u64 value) : g(value) {}
  bool operator==(const RakNetGUID& o) const { return g == o.g; }
  bool operator!=(const RakNetGUID& o) const { return g != o.g; }
  bool operator<(const RakNetGUID& o) const { return g < o.g; }
  bool IsAssigned() const { return g != ~u64(0); }
  // The decimal value, cut to size; answers the buffer. The one-argument form uses a static buffer.
  char* ToString(char* buffer, u32 size) const;
  const char* ToString() const;
  // Decimal text; false (and the GUID unchanged) for anything else.
  bool FromString(const char* text);
  static u64 ToUint32Pair(const RakNetGUID& g) { return g.g; }
};

extern const RakNetGUID UNASSIGNED_RAKNET_GUID;

// An IPv4 address and port. The address is kept in host order (a.b.c.d is a << 24 | ... | d).
struct SystemAddress {
  u32 address = 0xFFFFFFFFu;
  u16 port = 0;
  u16 systemIndex = 0xFFFF;

  SystemAddress() = default;
  SystemAddress(u32 hostOrderAddress, u16 p) : address(hostOrderAddress), port(p) {}
  // "a.b.c.d" with an optional port after ':' or '|'; an unparsable text leaves it unassigned.
  SystemAddress(const char* text, u16 p = 0);

  bool operator==(const SystemAddress& o) const { return address == o.address && port == o.port; }
  bool operator!=(const SystemAddress& o) const { return !(*this == o); }
  bool operator<(const SystemAddress& o) const { return address != o.address ? address < o.address : port < o.port; }
  bool IsAssigned() const { return !(address == 0xFFFFFFFFu && port == 0); }
  bool IsLoopback() const { return (address >> 24) == 127; }
  // "a.b.c.d" or "a.b.c.d<delimiter>port"; the one-buffer form writes into a static buffer.
  void ToString(bool writePort, char* buffer, u32 size, char portDelimiter = '|') const;
  const char* ToString(bool writePort = true, char portDelimiter = '|') const;
  // Dotted address only (no name lookup); false when the text is not one.
  bool FromString(const char* text, char portDelimiter = '|');
  bool FromStringExplicitPort(const char* text, u16 p);
  u16 GetPort() const { return port; }
  void SetPort(u16 p) { port = p; }
  u32 ToInteger() const { return address; }
};

extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

// A GUID or an address: what Send and CloseConnection take.
struct AddressOrGUID {
  RakNetGUID rakNetGuid;
  SystemAddress systemAddress;

  AddressOrGUID() = default;
  AddressOrGUID(const RakNetGUID& g) : rakNetGuid(g) {}
  AddressOrGUID(const SystemAddress& a) : systemAddress(a) {}
  bool IsUndefined() const { return !rakNetGuid.IsAssigned() && !systemAddress.IsAssigned(); }
};

enum PacketPriority : s32 {
  IMMEDIATE_PRIORITY = 0,
  HIGH_PRIORITY = 1,
  MEDIUM_PRIORITY = 2,
  LOW_PRIORITY = 3,
  NUMBER_OF_PRIORITIES = 4,
};

enum PacketReliability : s32 {
  UNRELIABLE = 0,
  UNRELIABLE_SEQUENCED = 1,
  RELIABLE = 2,
  RELIABLE_ORDERED = 3,
  RELIABLE_SEQUENCED = 4,
  NUMBER_OF_RELIABILITIES = 5,
};

// What Receive hands out; give it back with DeallocatePacket. data[0] is the message id.
struct Packet {
  SystemAddress systemAddress;
  RakNetGUID guid;
  u32 length = 0;
  u32 bitSize = 0;
  u8* data = nullptr;
  // Set for packets the kit made itself (connection reports): data then holds the id alone or the
  // id and its fields.
  bool wasGeneratedLocally = false;
};

struct SocketDescriptor {
  u16 port = 0;
  // Dotted address to bind to; empty binds every interface.
  char hostAddress[32] = {};

  SocketDescriptor() = default;
  SocketDescriptor(u16 p, const char* host);
};

enum StartupResult : s32 {
  RAKNET_STARTED = 0,
  RAKNET_ALREADY_STARTED = 1,
  INVALID_SOCKET_DESCRIPTORS = 2,
  INVALID_MAX_CONNECTIONS = 3,
  SOCKET_FAMILY_NOT_SUPPORTED = 4,
  SOCKET_PORT_ALREADY_IN_USE = 5,
  SOCKET_FAILED_TO_BIND = 6,
  SOCKET_FAILED_TEST_SEND = 7,
  PORT_CANNOT_BE_ZERO = 8,
  FAILED_TO_CREATE_NETWORK_THREAD = 9,
  COULD_NOT_GENERATE_GUID = 10,
  STARTUP_OTHER_FAILURE = 11,
};

enum ConnectionAttemptResult : s32 {
  CONNECTION_ATTEMPT_STARTED = 0,
  INVALID_PARAMETER = 1,
  CANNOT_RESOLVE_DOMAIN_NAME = 2,
  ALREADY_CONNECTED_TO_ENDPOINT = 3,
  CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS = 4,
  SECURITY_INITIALIZATION_FAILED = 5,
};

enum ConnectionState : s32 {
  IS_PENDING = 0,
  IS_CONNECTING = 1,
  IS_CONNECTED = 2,
  IS_DISCONNECTING = 3,
  IS_SILENTLY_DISCONNECTING = 4,
  IS_DISCONNECTED = 5,
  IS_NOT_CONNECTED = 6,
};

// The most a peer holds: connections and sockets. A room server takes its players on one peer.
constexpr u32 kMaxConnections = 1024;
// Connection slots a peer keeps whatever its start-up asked.
constexpr u32 kMinConnectionSlots = 32;
constexpr u32 kMaxSockets = 9;
// Ordering channels a send may name.
constexpr u32 kOrderingChannels = 8;

}  // namespace qoz::com::kit
