#include "com/kit/RakPeer.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "com/kit/ControlMessages.h"
#include "com/kit/KitWire.h"
#include "com/kit/MessageIdentifiers.h"
#include "sal/clock.h"
#include "sal/net/socket.h"

namespace qoz::com::kit {

const RakNetGUID UNASSIGNED_RAKNET_GUID;
const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

Time GetTime() { return sal::GetTimeMs(); }
Time GetTimeMS() { return sal::GetTimeMs(); }

PluginInterface2::~PluginInterface2() {
  if (mPeer) mPeer->DetachPlugin(this);
}

u32 PluginInterface2::SendUnified(const BitStream* bs, PacketPriority priority, PacketReliability reliability,
                                  char orderingChannel, const AddressOrGUID& target, bool broadcast) {
  return mPeer ? mPeer->Send(bs, priority, reliability, orderingChannel, target, broadcast) : 0;
}

u32 PluginInterface2::SendUnified(const char* data, u32 length, PacketPriority priority, PacketReliability reliability,
                                  char orderingChannel, const AddressOrGUID& target, bool broadcast) {
  return mPeer ? mPeer->Send(data, length, priority, reliability, orderingChannel, target, broadcast) : 0;
}

namespace {

using namespace wire;
// Retransmissions ENet makes before the acknowledgement time-out may end a link.
constexpr u32 kTimeoutLimit = 2;
constexpr u32 kNoThreadSendMs = 1000;
// The application counts as alive this long after its last Receive.
constexpr u32 kAppAliveMs = 1500;
// ENet peers beyond the connections: room to refuse a connection with a reason.
constexpr u32 kSparePeers = 8;
// A socket's receive buffer: so much a connection, within ENet's own size and this bound.
constexpr u64 kReceiveBufferPerConnection = 32 * 1024;
constexpr u64 kMaxReceiveBuffer = 8 * 1024 * 1024;
constexpr u32 kPingSources = 256;
constexpr u32 kRefused = 0xFFFFFFFFu;
constexpr u32 kMaxEarlyBytes = 1u << 20;
// ENet walks its whole outgoing queue on every send: the kit keeps what is beyond this many commands
// in its own queue, in order, and hands it over as ENet's queue drains.
constexpr u32 kMaxEnetQueued = 256;
// The disconnection data of a connection dropped for a crossed one between the same two peers.
constexpr u32 kCrossedConnection = 0x100;
// More than ENet's headers a message takes in a datagram (datagram, command and fragment headers):
// what passes one datagram with it is flushed on its own.
constexpr u32 kCommandOverheadBytes = 64;

u32 ToHostOrder(enet_uint32 networkOrder) { return ENET_NET_TO_HOST_32(networkOrder); }
enet_uint32 ToNetworkOrder(u32 hostOrder) { return ENET_HOST_TO_NET_32(hostOrder); }

Time MonotonicMs() { return sal::GetTicks() / 1000000u; }

// A dotted address, or a name looked up by ENet (blocking).
bool Resolve(const char* host, u16 port, SystemAddress& out) {
  if (!out.FromString(host)) {
    ENetAddress resolved;
    if (enet_address_set_host(&resolved, host) != 0) return false;
    out.address = ToHostOrder(resolved.host);
  }
  out.port = port;
  return true;
}

SystemAddress FromEnet(const ENetAddress& a) { return SystemAddress(ToHostOrder(a.host), a.port); }

ENetAddress ToEnet(const SystemAddress& a) {
  ENetAddress out;
  out.host = ToNetworkOrder(a.address);
  out.port = a.port;
  return out;
}


// Ids that only the peer itself makes: one arriving from a remote system is a forgery.
bool IsLocalOnlyId(u8 id) {
  return id <= ID_CONNECTION_GUID || (id >= ID_CONNECTION_REQUEST_ACCEPTED && id <= ID_IP_RECENTLY_CONNECTED) ||
         id == ID_UNCONNECTED_PONG || id == ID_CONNECTED_PONG_NOTHREAD;
}

bool IsRefusalCode(u32 data) {
  return data == ID_ALREADY_CONNECTED || data == ID_NO_FREE_INCOMING_CONNECTIONS || data == ID_CONNECTION_BANNED ||
         data == ID_INVALID_PASSWORD || data == ID_INCOMPATIBLE_PROTOCOL_VERSION || data == ID_IP_RECENTLY_CONNECTED;
}

std::atomic<int> gEnetUsers{0};
std::mutex gEnetLock;

bool EnetAcquire() {
  std::lock_guard<std::mutex> hold(gEnetLock);
  if (gEnetUsers.load() == 0 && enet_initialize() != 0) return false;
  ++gEnetUsers;
  return true;
}

void EnetRelease() {
  std::lock_guard<std::mutex> hold(gEnetLock);
  if (--gEnetUsers == 0) enet_deinitialize();
}

struct TDelayed {
  Time release;
  ENetPacket* packet;
  u8 channel;
};

struct TTrack;

// A reliable message a connection handed on, kept until ENet frees it. ENet marks a packet it frees
// after the acknowledgement of every part with ENET_PACKET_FLAG_SENT; one freed without it (the link
// reset, the send refused) was never acknowledged, and a game-session message then keeps its bytes.
struct TKeep {
  ENetPacket* packet = nullptr;
  // The bytes after the id, once ENet let go of the packet unacknowledged.
  std::vector<u8> orphan;
  u32 number = 0;
  bool acked = false;
  // An ID_USER_PACKET_GAME_MSG message of more than its id: it goes into the backup.
  bool backup = false;
  TTrack* track = nullptr;
};

// The kept messages of one connection, in the order they were sent. Entries live in a deque so
// that each packet's userData stays valid while others come and go at the ends.
struct TTrack {
  RakPeer::TData* owner = nullptr;
  SystemAddress address;
  SystemAddress local;
  RakNetGUID guid;
  // Set while a connection closed with a notice lets its queue go: ENet's disconnection of this
  // peer ends it.
  ENetPeer* closingPeer = nullptr;
  std::deque<TKeep> list;
};

// One connection, as the network thread keeps it.
struct TConn {
  bool used = false;
  ENetPeer* peer = nullptr;
  u32 socket = 0;
  SystemAddress address;
  RakNetGUID guid;
  ConnectionState state = IS_NOT_CONNECTED;
  bool incoming = false;
  bool enetConnected = false;
  bool guidReceived = false;
  bool reported = false;
  bool remoteScrambles = false;
  // Set when the other side refused this attempt for its other checksum choice.
  bool refusedChecksum = false;
  Time created = 0;
  Time linked = 0;
  u32 attemptsLeft = 0;
  u32 attemptInterval = 500;
  Time nextAttempt = 0;
  u32 connectionMs = 0;
  u32 noThreadMs = 0;
  u32 ackMs = 0;
  bool noThreadActive = true;
  Time lastRemoteAlive = 0;
  Time nextNoThreadSend = 0;
  u64 remoteTime = 0;
  Time remoteTimeAt = 0;
  float gamePing = 0;
  // Sends waiting for the simulator's delay, or for room in ENet's queue.
  std::deque<TDelayed> delayed;
  // Sends of this pass's commands, handed to ENet together once the commands are done.
  std::vector<TDelayed> staged;
  u32 stagedBytes = 0;
  // Commands in ENet's outgoing queue, counted at the start of each pass.
  u32 enetQueued = 0;
  // Packets of other channels that overtook the GUID message, delivered after it.
  std::vector<Packet*> early;
  u32 earlyBytes = 0;
  RakNetStatistics stats;
  // Reliable messages ENet has not freed yet (see TKeep); made on the first one.
  TTrack* track = nullptr;
  u32 messageNumber = 0;
  u32 secondReceived = 0, secondSent = 0, secondResent = 0;
  u32 lastPacketsLost = 0;
  Time secondStart = 0;
};

// What the main thread may read of a connection.
struct TView {
  ConnectionState state = IS_NOT_CONNECTED;
  SystemAddress address;
  RakNetGUID guid;
  bool remoteScrambles = false;
  u32 socket = 0;
  s32 lastPing = -1, averagePing = -1, lowestPing = -1;
  u32 connectionMs = 0, noThreadMs = 0;
  RakNetStatistics stats;
};

enum ECommand : u8 { eCmd_Connect, eCmd_Close, eCmd_Send, eCmd_Ping, eCmd_Timeouts, eCmd_NoThreadActive };

struct TCommand {
  ECommand kind;
  AddressOrGUID target;
  u32 socket = 0;
  u32 a = 0, b = 0, c = 0;
  bool flag = false;
  u8 channel = 0;
  u32 slot = 0;
  u32 reliability = 0;
  ENetPacket* packet = nullptr;
};

struct TStoredBackup {
  std::unique_ptr<CBackupMsgsNotSend> backup;
  Time made = 0;
};

struct TIdTableData {
  char* name = nullptr;
  s32 id = 0;
};

// The answers one slot of sources has left, refilled at the per-source rate.
struct TPingSource {
  float tokens = 0;
  Time last = 0;
};

}  // namespace

struct RakPeer::TData {
  RakPeer* owner = nullptr;
  bool active = false;
  bool scramble = false;
  bool checksum = false;
  u32 maxConnections = 0;
  std::atomic<u32> maxIncoming{0};
  RakNetGUID guid;
  std::vector<ENetHost*> hosts;
  std::vector<SystemAddress> bound;
  // Raised to wake the network thread from its wait (an event counter, not a socket: a datagram
  // to itself would cost the sender the whole loopback path).
  int wake = -1;
  std::thread thread;
  std::atomic<bool> stop{false};
  u32 shutdownBlockMs = 0;
  std::atomic<u32> sleepMs{10};
  std::atomic<s32> logLevel{0};
  // Receive counts its calls; the network thread, seeing the count move, takes the application for
  // alive at that time. A clock read in every Receive would cost more than the rest of an empty one.
  std::atomic<u32> receiveCalls{0};
  u32 receiveCallsSeen = 0;
  Time appAlive = 0;
  std::atomic<u32> receipt{0};

  // Defaults, read by both threads.
  std::atomic<u32> defConnectionMs{RakPeer::kDefaultConnectionTimeoutMs};
  std::atomic<u32> defNoThreadMs{RakPeer::kDefaultNoThreadTimeoutMs};
  std::atomic<u32> defAckMs{RakPeer::kDefaultAckTimeoutMs};
  std::atomic<bool> defNoThreadActive{true};

  // The simulator, read by the network thread.
  std::atomic<float> simLoss{0};
  std::atomic<u32> simPing{0};
  std::atomic<u32> simVariance{0};
  std::minstd_rand simRandom{12345};

  std::mutex commandLock;
  std::vector<TCommand> commands;

  std::mutex incomingLock;
  std::deque<Packet*> incoming;
  // Set with the queue under its lock: an empty look needs no lock.
  std::atomic<bool> anyIncoming{false};
  // The main thread takes the whole queue at once; the network thread hands its packets over once a
  // pass. One lock per batch, not per packet.
  std::deque<Packet*> ready;
  std::vector<Packet*> outbox;
  // Set while the network thread waits for datagrams: only then does a command need to wake it.
  std::atomic<bool> sleeping{false};
  // While Receive runs (the plug-ins handling a packet or updating), the wake-up a command of that
  // thread owes waits for its end, so that what one packet's handling sends leaves together. Only
  // the thread in Receive touches it.
  bool wakeOwed = false;
  bool moreToSend = false;
  // Bytes handed to the application and not yet given back.
  std::atomic<u64> waitingBytes{0};
  std::atomic<u64> maxWaitingBytes{RakPeer::kDefaultMaxWaitingBytes};

  // One slot a connection, sized at start-up: at least kMinConnectionSlots, so that a peer that
  // accepts few connections may still make several of its own.
  mutable std::mutex viewLock;
  std::vector<TView> view;

  // The network thread's own.
  std::vector<TConn> conns;
  TPingSource pingSources[kPingSources];
  float pingTokensTotal = float(RakPeer::kPingAnswersTotal);
  Time pingTotalLast = 0;
  std::vector<TCommand> working;
  // While set, sends go to their connection's staged list (the pass's commands are being handled).
  bool staging = false;
  std::vector<u32> stagedSlots;

  // Plug-ins, on the main thread. A detached plug-in's entry is cleared during a pass and the list
  // compacted after it.
  std::vector<PluginInterface2*> plugins;
  u32 pluginPasses = 0;
  // Plug-ins that hear the network thread's traffic (UsesReliabilityLayer).
  std::mutex threadPluginLock;
  std::vector<PluginInterface2*> threadPlugins;
  std::atomic<u32> threadPluginCount{0};

  // Connections closed with a notice whose kept messages still wait on ENet (network thread).
  std::vector<TTrack*> closing;

  // Backups, made on the network thread and taken on the main thread.
  mutable std::mutex backupLock;
  std::vector<TStoredBackup> backups;
  u64 backupBytes = 0;
  std::atomic<u32> backupBytesPerGuid{RakPeer::kDefaultBackupBytesPerGuid};
  std::atomic<u32> backupMsgsPerGuid{RakPeer::kDefaultBackupMsgsPerGuid};
  std::atomic<u64> backupBytesTotal{RakPeer::kDefaultBackupBytesTotal};
  std::atomic<u32> backupLifetimeMs{RakPeer::kDefaultBackupLifetimeMs};
  std::atomic<u32> backupCount{RakPeer::kDefaultBackupCount};

  mutable std::mutex nameLock;
  std::vector<TIdTableData> names;

  // Written at start-up and by SetExternalPort; read without a lock.
  std::vector<u16> socketPorts;
  std::vector<u16> externalPorts;

  ~TData();

  void Run();
  void Wake();
  void Push(TCommand&& command);
  void Deliver(Packet* packet);
  void DropFlooding(TConn& conn);
  void FlushOutbox();
  void DeliverReport(u8 id, const SystemAddress& address, const RakNetGUID& guid);
  void HandleCommand(TCommand& command, Time now);
  void HandleEvent(u32 socket, ENetEvent& event, Time now);
  void HandleReceive(TConn& conn, ENetPacket* packet, u8 channel, Time now);
  Packet* MakePacket(TConn& conn, const u8* bytes, u32 length);
  void Upkeep(Time now);
  void StartAttempt(TConn& conn, Time now);
  void FreeConn(TConn& conn);
  void ApplyTimeouts(TConn& conn);
  void SendGuidMessage(TConn& conn);
  void DropSilently(TConn& conn);
  void SendNoThreadMessage(TConn& conn, Time now);
  void QueueSend(TConn& conn, ENetPacket* packet, u8 channel, u32 reliability, Time now);
  void SendStaged(TConn& conn);
  void FlushStaged();
  void Refresh(u32 slot, Time now);
  void RefreshAll(Time now);
  s32 FindConn(const AddressOrGUID& target) const;
  s32 FindConnByAddress(const SystemAddress& address) const;
  s32 FindConnByGuid(const RakNetGUID& guid) const;
  bool Intercept(ENetHost* host);
  bool TakePingToken(const ENetAddress& from, Time now);
  s32 FindView(const AddressOrGUID& target) const;
  s32 PingOf(const AddressOrGUID& target, s32 TView::*figure) const;
  void Log(const char* text, const SystemAddress& address) const;
  // A fault of the link or of what a remote sent: logged, and told to the traffic plug-ins.
  void Problem(const char* text, const SystemAddress& address, u32 socket);
  template <class F>
  void Tell(F&& f) {
    if (!threadPluginCount.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> hold(threadPluginLock);
    for (PluginInterface2* p : threadPlugins) f(p);
  }
  SystemAddress Local(u32 socket) const { return socket < bound.size() ? bound[socket] : UNASSIGNED_SYSTEM_ADDRESS; }
  void Keep(TConn& c, ENetPacket* packet, bool backup, u32 number);
  // Ends a connection's tracking (none when it kept nothing): into a backup of the GUID when
  // makeBackup, even an empty one, which replaces an older backup; else dropped.
  void EndTrack(TTrack* track, bool makeBackup, const RakNetGUID& guid = UNASSIGNED_RAKNET_GUID);
  void PurgeBackups(Time now);
  void RemoveBackup(u64 guid);
};

namespace {
thread_local RakPeer::TData* tServing = nullptr;
// The peer whose Receive this thread runs, the innermost one.
thread_local RakPeer::TData* tReceiving = nullptr;

int ENET_CALLBACK InterceptHook(ENetHost* host, ENetEvent* event) {
  (void)event;
  return tServing && tServing->Intercept(host) ? 1 : 0;
}

void ENET_CALLBACK OnKeptPacketFreed(ENetPacket* packet) {
  TKeep* keep = static_cast<TKeep*>(packet->userData);
  if (!keep) return;
  TTrack* track = keep->track;
  keep->packet = nullptr;
  if (packet->flags & ENET_PACKET_FLAG_SENT) {
    keep->acked = true;
    const u32 number = keep->number;
    track->owner->Tell([&](PluginInterface2* p) { p->OnAck(number, track->address, track->local, GetTime()); });
    while (!track->list.empty() && track->list.front().acked) track->list.pop_front();
  } else if (keep->backup) {
    keep->orphan.assign(packet->data + 1, packet->data + packet->dataLength);
  }
}
}  // namespace

RakPeer::TData::~TData() {
  for (TIdTableData& entry : names) std::free(entry.name);
}

void RakPeer::TData::Keep(TConn& c, ENetPacket* packet, bool backup, u32 number) {
  if (packet->freeCallback) return;
  if (!c.track) {
    c.track = new TTrack;
    c.track->owner = this;
    c.track->address = c.address;
    c.track->local = Local(c.socket);
    c.track->guid = c.guid;
  }
  TKeep& keep = c.track->list.emplace_back();
  keep.packet = packet;
  keep.number = number;
  keep.backup = backup;
  keep.track = c.track;
  packet->userData = &keep;
  packet->freeCallback = OnKeptPacketFreed;
}

void RakPeer::TData::PurgeBackups(Time now) {
  const u32 lifetime = backupLifetimeMs.load();
  for (size_t k = 0; k < backups.size();) {
    if (now - backups[k].made >= lifetime) {
      backupBytes -= backups[k].backup->GetTotalBytes();
      backups.erase(backups.begin() + ptrdiff_t(k));
    } else {
      ++k;
    }
  }
}

void RakPeer::TData::RemoveBackup(u64 guid) {
  for (size_t k = 0; k < backups.size(); ++k)
    if (backups[k].backup->guid.g == guid) {
      backupBytes -= backups[k].backup->GetTotalBytes();
      backups.erase(backups.begin() + ptrdiff_t(k));
      return;
    }
}

void RakPeer::TData::EndTrack(TTrack* track, bool makeBackup, const RakNetGUID& guid) {
  if (!track && !makeBackup) return;
  auto backup = makeBackup ? std::make_unique<CBackupMsgsNotSend>(track ? track->guid : guid) : nullptr;
  const u32 maxBytes = backupBytesPerGuid.load(), maxMsgs = backupMsgsPerGuid.load();
  bool cut = false;
  std::deque<TKeep> none;
  for (TKeep& keep : track ? track->list : none) {
    if (keep.packet) {
      keep.packet->freeCallback = nullptr;
      keep.packet->userData = nullptr;
    }
    if (!backup || keep.acked || !keep.backup) continue;
    const u8* bytes = keep.packet ? keep.packet->data + 1 : keep.orphan.data();
    const u32 length = keep.packet ? u32(keep.packet->dataLength - 1) : u32(keep.orphan.size());
    // A backup holds a prefix of what was owed: later messages cannot be sent without the earlier.
    if (cut || backup->GetCount() >= maxMsgs || backup->GetTotalBytes() + length > maxBytes) {
      cut = true;
      continue;
    }
    backup->Append(bytes, length);
  }
  if (cut) Problem("backup cut to its bound", track->address, 0);
  delete track;
  if (backup && !backup->guid.IsAssigned()) return;
  if (!backup) return;
  const Time now = MonotonicMs();
  std::lock_guard<std::mutex> hold(backupLock);
  PurgeBackups(now);
  RemoveBackup(backup->guid.g);
  // The oldest backups make room: a remote that connects and drops again and again cannot make the
  // peer hold more than the bound.
  const u64 total = backupBytesTotal.load();
  const u32 count = backupCount.load();
  while (!backups.empty() && (backupBytes + backup->GetTotalBytes() > total || backups.size() >= count)) {
    backupBytes -= backups.front().backup->GetTotalBytes();
    backups.erase(backups.begin());
  }
  if (backup->GetTotalBytes() > total) return;
  backupBytes += backup->GetTotalBytes();
  if (backups.size() == backups.capacity()) backups.reserve(backups.empty() ? 16 : backups.capacity() * 2);
  backups.push_back({std::move(backup), now});
}

// ---------------------------------------------------------------------------------------------
// Records.

char* RakNetGUID::ToString(char* buffer, u32 size) const {
  if (size) std::snprintf(buffer, size, "%llu", static_cast<unsigned long long>(g));
  return buffer;
}

const char* RakNetGUID::ToString() const {
  static thread_local char buffer[32];
  return ToString(buffer, sizeof(buffer));
}

bool RakNetGUID::FromString(const char* text) {
  if (!text || !*text) return false;
  u64 v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    const u64 digit = u64(*p - '0');
    if (v > (~u64(0) - digit) / 10) return false;
    v = v * 10 + digit;
  }
  g = v;
  return true;
}

SocketDescriptor::SocketDescriptor(u16 p, const char* host) : port(p) {
  if (host) std::snprintf(hostAddress, sizeof(hostAddress), "%s", host);
}

SystemAddress::SystemAddress(const char* text, u16 p) {
  if (FromString(text) && p) port = p;
}

bool SystemAddress::FromString(const char* text, char portDelimiter) {
  if (!text) return false;
  u32 parts[4] = {};
  u32 part = 0, digits = 0;
  const char* c = text;
  for (; *c && *c != portDelimiter && *c != ':'; ++c) {
    if (*c == '.') {
      if (!digits || ++part > 3) return false;
      digits = 0;
    } else if (*c >= '0' && *c <= '9') {
      parts[part] = parts[part] * 10 + u32(*c - '0');
      if (++digits > 3 || parts[part] > 255) return false;
    } else {
      return false;
    }
  }
  if (part != 3 || !digits) return false;
  u32 newPort = port;
  if (*c) {
    ++c;
    u32 v = 0, n = 0;
    for (; *c; ++c, ++n) {
      if (*c < '0' || *c > '9' || n >= 5) return false;
      v = v * 10 + u32(*c - '0');
    }
    if (!n || v > 65535) return false;
    newPort = v;
  }
  address = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
  port = u16(newPort);
  return true;
}

bool SystemAddress::FromStringExplicitPort(const char* text, u16 p) {
  if (!FromString(text)) return false;
  port = p;
  return true;
}

void SystemAddress::ToString(bool writePort, char* buffer, u32 size, char portDelimiter) const {
  if (!size) return;
  if (!IsAssigned()) {
    std::snprintf(buffer, size, "UNASSIGNED_SYSTEM_ADDRESS");
    return;
  }
  if (writePort)
    std::snprintf(buffer, size, "%u.%u.%u.%u%c%u", address >> 24, (address >> 16) & 255, (address >> 8) & 255, address & 255,
                  portDelimiter, unsigned(port));
  else
    std::snprintf(buffer, size, "%u.%u.%u.%u", address >> 24, (address >> 16) & 255, (address >> 8) & 255, address & 255);
}

const char* SystemAddress::ToString(bool writePort, char portDelimiter) const {
  static thread_local char buffer[48];
  ToString(writePort, buffer, sizeof(buffer), portDelimiter);
  return buffer;
}

// ---------------------------------------------------------------------------------------------
// The peer, main thread side.

RakPeer::RakPeer() : mData(new TData) { mData->owner = this; }

RakPeer::~RakPeer() {
  Shutdown(0);
  for (PluginInterface2* plugin : mData->plugins)
    if (plugin) plugin->mPeer = nullptr;
  delete mData;
}

RakPeer* RakPeer::GetInstance() { return new RakPeer; }
void RakPeer::DestroyInstance(RakPeer* peer) { delete peer; }

StartupResult RakPeer::Startup(bool scrambleMessages, bool checksumMessages, u32 maxConnections,
                               const SocketDescriptor* descriptors, u32 descriptorCount, s32 threadPriority) {
  (void)threadPriority;
  TData& d = *mData;
  if (d.active) return RAKNET_ALREADY_STARTED;
  if (!descriptors || descriptorCount == 0 || descriptorCount > kMaxSockets) return INVALID_SOCKET_DESCRIPTORS;
  if (maxConnections == 0 || maxConnections > kMaxConnections) return INVALID_MAX_CONNECTIONS;
  u64 guid = 0;
  if (!sal::GetSecureRandom(&guid, sizeof(guid))) return COULD_NOT_GENERATE_GUID;
  // All bits set is the unassigned GUID.
  if (guid == ~u64(0)) guid = 0;
  if (!EnetAcquire()) return STARTUP_OTHER_FAILURE;

  auto fail = [&](StartupResult code) {
    for (ENetHost* host : d.hosts) enet_host_destroy(host);
    d.hosts.clear();
    d.bound.clear();
    if (d.wake >= 0) sal::SockClose(d.wake);
    d.wake = -1;
    EnetRelease();
    return code;
  };
  for (u32 k = 0; k < descriptorCount; ++k) {
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = descriptors[k].port;
    if (descriptors[k].hostAddress[0]) {
      SystemAddress parsed;
      if (!parsed.FromString(descriptors[k].hostAddress)) return fail(SOCKET_FAILED_TO_BIND);
      address.host = ToNetworkOrder(parsed.address);
    }
    // ENet does not say why a host could not be made: a bind of our own first tells a port in use
    // from other failures.
    if (address.port) {
      ENetSocket probe = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
      if (probe == ENET_SOCKET_NULL) return fail(STARTUP_OTHER_FAILURE);
      const int bound = enet_socket_bind(probe, &address);
      const int error = errno;
      enet_socket_destroy(probe);
      if (bound < 0) return fail(error == EADDRINUSE ? SOCKET_PORT_ALREADY_IN_USE : SOCKET_FAILED_TO_BIND);
    }
    ENetHost* host = enet_host_create(&address, maxConnections + kSparePeers, kOrderingChannels, 0, 0);
    if (!host) return fail(address.port ? SOCKET_PORT_ALREADY_IN_USE : SOCKET_FAILED_TO_BIND);
    if (checksumMessages) host->checksum = enet_crc32;
    host->intercept = InterceptHook;
    // Every connection's acknowledgements may arrive while this thread is busy sending a pass's
    // burst; ENet's own buffer holds only a few hundred datagrams, and each one dropped stalls its
    // link until the resend. The system caps the size asked.
    const u64 receiveBuffer = std::clamp<u64>(u64(maxConnections) * kReceiveBufferPerConnection,
                                              ENET_HOST_RECEIVE_BUFFER_SIZE, kMaxReceiveBuffer);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, int(receiveBuffer));
    d.hosts.push_back(host);
    SystemAddress me = FromEnet(host->address);
    if (me.address == 0) me.address = 0x7F000001u;
    d.bound.push_back(me);
  }
  d.wake = sal::OpenWakeDescriptor();
  if (d.wake < 0) return fail(STARTUP_OTHER_FAILURE);

  d.socketPorts.clear();
  d.externalPorts.clear();
  for (const SystemAddress& me : d.bound) {
    d.socketPorts.push_back(me.port);
    d.externalPorts.push_back(0xFFFF);
  }
  d.guid = RakNetGUID(guid);
  d.scramble = scrambleMessages;
  d.checksum = checksumMessages;
  d.maxConnections = maxConnections;
  d.stop = false;
  d.appAlive = MonotonicMs();
  d.receiveCallsSeen = d.receiveCalls.load();
  {
    std::lock_guard<std::mutex> hold(d.viewLock);
    d.view.assign(std::max(maxConnections, kMinConnectionSlots), TView());
  }
  d.conns.assign(d.view.size(), TConn());
  d.active = true;
  d.thread = std::thread([&d] { d.Run(); });
  for (u32 k = 0; k < d.plugins.size(); ++k)
    if (d.plugins[k]) d.plugins[k]->OnRakPeerStartup();
  return RAKNET_STARTED;
}

bool RakPeer::IsActive() const { return mData->active; }

void RakPeer::Shutdown(u32 blockDurationMs, u8 orderingChannel, PacketPriority priority) {
  (void)orderingChannel, (void)priority;
  TData& d = *mData;
  if (!d.active) return;
  d.shutdownBlockMs = blockDurationMs;
  d.stop = true;
  d.Wake();
  if (d.thread.joinable()) d.thread.join();
  for (ENetHost* host : d.hosts) enet_host_destroy(host);
  d.hosts.clear();
  d.bound.clear();
  sal::SockClose(d.wake);
  d.wake = -1;
  {
    std::lock_guard<std::mutex> hold(d.commandLock);
    for (TCommand& c : d.commands)
      if (c.packet && c.packet->referenceCount == 0) enet_packet_destroy(c.packet);
    d.commands.clear();
  }
  {
    std::lock_guard<std::mutex> hold(d.incomingLock);
    for (Packet* p : d.incoming) std::free(p);
    d.incoming.clear();
    d.anyIncoming = false;
  }
  for (Packet* p : d.ready) std::free(p);
  d.ready.clear();
  d.waitingBytes = 0;
  {
    std::lock_guard<std::mutex> hold(d.viewLock);
    for (TView& v : d.view) v = TView();
  }
  d.active = false;
  EnetRelease();
  for (u32 k = 0; k < d.plugins.size(); ++k)
    if (d.plugins[k]) d.plugins[k]->OnRakPeerShutdown();
}

void RakPeer::SetMaximumIncomingConnections(u16 count) { mData->maxIncoming = count; }
u16 RakPeer::GetMaximumIncomingConnections() const { return u16(mData->maxIncoming.load()); }
u32 RakPeer::GetMaximumNumberOfPeers() const { return mData->maxConnections; }

u16 RakPeer::NumberOfConnections() const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  u16 n = 0;
  for (const TView& v : mData->view)
    if (v.state == IS_CONNECTED) ++n;
  return n;
}

s32 RakPeer::TData::FindView(const AddressOrGUID& target) const {
  for (u32 k = 0; k < view.size(); ++k) {
    const TView& v = view[k];
    if (v.state == IS_NOT_CONNECTED) continue;
    if (target.rakNetGuid.IsAssigned() ? v.guid == target.rakNetGuid : v.address == target.systemAddress) return s32(k);
  }
  return -1;
}

void RakPeer::TData::Wake() { sal::RaiseWakeDescriptor(wake); }

void RakPeer::TData::Push(TCommand&& command) {
  {
    std::lock_guard<std::mutex> hold(commandLock);
    commands.push_back(std::move(command));
  }
  // One wake-up per sleep: the first command after the thread fell asleep sends it.
  if (tReceiving == this) wakeOwed = true;
  else if (sleeping.exchange(false)) Wake();
}

ConnectionAttemptResult RakPeer::Connect(const char* host, u16 remotePort, const char* passwordData, s32 passwordDataLength,
                                         const void* publicKey, u32 connectionSocketIndex, u32 sendConnectionAttemptCount,
                                         u32 timeBetweenSendConnectionAttemptsMS, Time timeoutTime) {
  (void)passwordData, (void)passwordDataLength;
  TData& d = *mData;
  if (!d.active || !host || !*host || remotePort == 0 || connectionSocketIndex >= d.hosts.size()) return INVALID_PARAMETER;
  if (publicKey) return SECURITY_INITIALIZATION_FAILED;
  SystemAddress target;
  if (!Resolve(host, remotePort, target)) return CANNOT_RESOLVE_DOMAIN_NAME;
  {
    std::lock_guard<std::mutex> hold(d.viewLock);
    const s32 k = d.FindView(target);
    if (k >= 0) return d.view[k].state == IS_CONNECTED ? ALREADY_CONNECTED_TO_ENDPOINT : CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS;
    // Claim the slot view now, so that a second Connect before the thread runs sees the attempt.
    for (u32 k2 = 0; k2 < d.view.size(); ++k2) {
      if (d.view[k2].state != IS_NOT_CONNECTED) continue;
      d.view[k2] = TView();
      d.view[k2].state = IS_PENDING;
      d.view[k2].address = target;
      TCommand command;
      command.kind = eCmd_Connect;
      command.target = AddressOrGUID(target);
      command.socket = connectionSocketIndex;
      command.a = sendConnectionAttemptCount ? sendConnectionAttemptCount : 1;
      command.b = timeBetweenSendConnectionAttemptsMS ? timeBetweenSendConnectionAttemptsMS : 500;
      command.c = u32(std::min<Time>(timeoutTime, 0xFFFFFFFFu));
      command.flag = true;
      command.slot = k2;
      d.Push(std::move(command));
      return CONNECTION_ATTEMPT_STARTED;
    }
  }
  // Every slot is in use: the attempt fails the ordinary way.
  d.DeliverReport(ID_CONNECTION_ATTEMPT_FAILED, target, UNASSIGNED_RAKNET_GUID);
  return CONNECTION_ATTEMPT_STARTED;
}

void RakPeer::CloseConnection(const AddressOrGUID& target, bool sendDisconnectionNotification, u8 orderingChannel,
                              PacketPriority priority) {
  (void)orderingChannel, (void)priority;
  TData& d = *mData;
  if (!d.active) return;
  SystemAddress address;
  RakNetGUID guid;
  bool wasConnected = false;
  {
    std::lock_guard<std::mutex> hold(d.viewLock);
    const s32 k = d.FindView(target);
    if (k < 0) return;
    wasConnected = d.view[k].state == IS_CONNECTED;
    d.view[k].state = sendDisconnectionNotification ? IS_DISCONNECTING : IS_SILENTLY_DISCONNECTING;
    address = d.view[k].address;
    guid = d.view[k].guid;
  }
  TCommand command;
  command.kind = eCmd_Close;
  command.target = target;
  command.flag = sendDisconnectionNotification;
  d.Push(std::move(command));
  if (wasConnected) {
    ++d.pluginPasses;
    for (u32 k = 0; k < d.plugins.size(); ++k)
      if (d.plugins[k]) d.plugins[k]->OnClosedConnection(address, guid, LCR_CLOSED_BY_USER);
    --d.pluginPasses;
    if (!d.pluginPasses) d.plugins.erase(std::remove(d.plugins.begin(), d.plugins.end(), nullptr), d.plugins.end());
  }
}

ConnectionState RakPeer::GetConnectionState(const AddressOrGUID& target) const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  const s32 k = mData->FindView(target);
  return k < 0 ? IS_NOT_CONNECTED : mData->view[k].state;
}

u32 RakPeer::Send(const BitStream* bs, PacketPriority priority, PacketReliability reliability, char orderingChannel,
                  const AddressOrGUID& target, bool broadcast, u32 forceReceiptNumber) {
  if (!bs) return 0;
  return Send(reinterpret_cast<const char*>(bs->GetData()), bs->GetNumberOfBytesUsed(), priority, reliability, orderingChannel,
              target, broadcast, forceReceiptNumber);
}

u32 RakPeer::Send(const char* data, u32 length, PacketPriority priority, PacketReliability reliability, char orderingChannel,
                  const AddressOrGUID& target, bool broadcast, u32 forceReceiptNumber) {
  TData& d = *mData;
  if (!d.active || !data || !length || u8(orderingChannel) >= kOrderingChannels || u32(reliability) >= NUMBER_OF_RELIABILITIES)
    return 0;
  {
    std::lock_guard<std::mutex> hold(d.viewLock);
    if (broadcast) {
      bool any = false;
      for (const TView& v : d.view) any = any || v.state == IS_CONNECTED;
      if (!any) return 0;
    } else {
      const s32 k = d.FindView(target);
      if (k < 0 || d.view[k].state != IS_CONNECTED) return 0;
    }
  }
  enet_uint32 flags = 0;
  if (reliability == UNRELIABLE) flags = ENET_PACKET_FLAG_UNSEQUENCED | ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
  else if (reliability == UNRELIABLE_SEQUENCED) flags = ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
  else flags = ENET_PACKET_FLAG_RELIABLE;
  ENetPacket* packet = enet_packet_create(data, length, flags);
  if (!packet) return 0;
  TCommand command;
  command.kind = eCmd_Send;
  command.target = target;
  command.flag = broadcast;
  command.channel = u8(orderingChannel);
  command.reliability = u32(reliability);
  command.a = u32(priority);
  command.packet = packet;
  d.Push(std::move(command));
  if (forceReceiptNumber) return forceReceiptNumber;
  u32 receipt = ++d.receipt;
  if (!receipt) receipt = ++d.receipt;
  return receipt;
}

Packet* RakPeer::AllocatePacket(u32 length) {
  // One block: the record, then its bytes.
  void* block = std::malloc(sizeof(Packet) + (length ? length : 1));
  if (!block) return nullptr;
  Packet* packet = new (block) Packet;
  packet->data = reinterpret_cast<u8*>(packet + 1);
  packet->length = length;
  packet->bitSize = length * 8;
  return packet;
}

void RakPeer::DeallocatePacket(Packet* packet) {
  if (!packet) return;
  u64 waiting = mData->waitingBytes.load();
  while (!mData->waitingBytes.compare_exchange_weak(waiting, waiting >= packet->length ? waiting - packet->length : 0)) {
  }
  std::free(packet);
}

void RakPeer::SetMaximumWaitingBytes(u64 bytes) { mData->maxWaitingBytes = bytes; }

void RakPeer::PushBackPacket(Packet* packet, bool pushAtHead) {
  if (!packet) return;
  TData& d = *mData;
  d.Tell([&](PluginInterface2* p) { p->OnPushBackPacket(packet->data, packet->length * 8, packet->systemAddress, d.Local(0)); });
  if (pushAtHead) d.ready.push_front(packet);
  else d.ready.push_back(packet);
}

Packet* RakPeer::Receive() {
  TData& d = *mData;
  // Only this thread writes the count.
  d.receiveCalls.store(d.receiveCalls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  // However Receive ends, a plug-in's throw included, the outermost one of this peer pays the
  // wake-up its thread's commands owe.
  struct TReceiving {
    TData& d;
    TData* outer;
    explicit TReceiving(TData& data) : d(data), outer(tReceiving) { tReceiving = &d; }
    ~TReceiving() {
      tReceiving = outer;
      if (outer == &d || !d.wakeOwed) return;
      d.wakeOwed = false;
      if (d.sleeping.exchange(false)) d.Wake();
    }
  } receiving(d);
  ++d.pluginPasses;
  for (u32 k = 0; k < d.plugins.size(); ++k)
    if (d.plugins[k]) d.plugins[k]->Update();
  Packet* result = nullptr;
  while (!result) {
    if (d.ready.empty() && d.anyIncoming.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> hold(d.incomingLock);
      d.ready.swap(d.incoming);
      d.anyIncoming.store(false, std::memory_order_relaxed);
    }
    if (d.ready.empty()) break;
    Packet* packet = d.ready.front();
    d.ready.pop_front();
    const u8 id = packet->length ? packet->data[0] : 0xFF;
    if (packet->wasGeneratedLocally) {
      for (u32 k = 0; k < d.plugins.size(); ++k) {
        PluginInterface2* plugin = d.plugins[k];
        if (!plugin) continue;
        if (id == ID_CONNECTION_REQUEST_ACCEPTED || id == ID_NEW_INCOMING_CONNECTION)
          plugin->OnNewConnection(packet->systemAddress, packet->guid, id == ID_NEW_INCOMING_CONNECTION);
        else if (id == ID_DISCONNECTION_NOTIFICATION || id == ID_CONNECTION_LOST)
          plugin->OnClosedConnection(packet->systemAddress, packet->guid,
                                     id == ID_CONNECTION_LOST ? LCR_CONNECTION_LOST : LCR_DISCONNECTION_NOTIFICATION);
        else if (id == ID_CONNECTION_ATTEMPT_FAILED || IsRefusalCode(id))
          plugin->OnFailedConnectionAttempt(packet, id == ID_CONNECTION_ATTEMPT_FAILED            ? FCAR_CONNECTION_ATTEMPT_FAILED
                                                    : id == ID_ALREADY_CONNECTED                   ? FCAR_ALREADY_CONNECTED
                                                    : id == ID_NO_FREE_INCOMING_CONNECTIONS        ? FCAR_NO_FREE_INCOMING_CONNECTIONS
                                                    : id == ID_INCOMPATIBLE_PROTOCOL_VERSION       ? FCAR_INCOMPATIBLE_PROTOCOL_VERSION
                                                                                                   : FCAR_OTHER_REFUSAL);
      }
    }
    result = packet;
    for (u32 k = 0; k < d.plugins.size() && result; ++k) {
      PluginInterface2* plugin = d.plugins[k];
      if (!plugin) continue;
      const PluginReceiveResult r = plugin->OnReceive(packet);
      if (r == RR_STOP_PROCESSING_AND_DEALLOCATE) {
        DeallocatePacket(packet);
        result = nullptr;
      } else if (r == RR_STOP_PROCESSING) {
        result = nullptr;
      }
    }
  }
  --d.pluginPasses;
  if (!d.pluginPasses) d.plugins.erase(std::remove(d.plugins.begin(), d.plugins.end(), nullptr), d.plugins.end());
  return result;
}

RakNetGUID RakPeer::GetMyGUID() const { return mData->guid; }

RakNetGUID RakPeer::GetGuidFromSystemAddress(const SystemAddress& address) const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  const s32 k = mData->FindView(AddressOrGUID(address));
  if (k < 0) return UNASSIGNED_RAKNET_GUID;
  RakNetGUID g = mData->view[k].guid;
  g.systemIndex = u16(k);
  return g;
}

SystemAddress RakPeer::GetSystemAddressFromGuid(const RakNetGUID& guid) const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  const s32 k = mData->FindView(AddressOrGUID(guid));
  if (k < 0) return UNASSIGNED_SYSTEM_ADDRESS;
  SystemAddress a = mData->view[k].address;
  a.systemIndex = u16(k);
  return a;
}

u32 RakPeer::GetSystemList(SystemAddress* addresses, RakNetGUID* guids, u32 capacity) const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  u32 n = 0;
  for (u32 k = 0; k < mData->view.size() && n < capacity; ++k) {
    const TView& v = mData->view[k];
    if (v.state != IS_CONNECTED) continue;
    if (addresses) {
      addresses[n] = v.address;
      addresses[n].systemIndex = u16(k);
    }
    if (guids) {
      guids[n] = v.guid;
      guids[n].systemIndex = u16(k);
    }
    ++n;
  }
  return n;
}

SystemAddress RakPeer::GetMyBoundAddress(u32 socketIndex) const {
  return socketIndex < mData->bound.size() ? mData->bound[socketIndex] : UNASSIGNED_SYSTEM_ADDRESS;
}

u32 RakPeer::GetSocketCount() const { return u32(mData->bound.size()); }

bool RakPeer::Ping(const char* host, u16 remotePort, bool onlyReplyOnAcceptingConnections, u32 connectionSocketIndex) {
  TData& d = *mData;
  if (!d.active || !host || connectionSocketIndex >= d.hosts.size()) return false;
  SystemAddress target;
  if (!Resolve(host, remotePort, target)) return false;
  TCommand command;
  command.kind = eCmd_Ping;
  command.target = AddressOrGUID(target);
  command.socket = connectionSocketIndex;
  command.flag = onlyReplyOnAcceptingConnections;
  d.Push(std::move(command));
  return true;
}

s32 RakPeer::TData::PingOf(const AddressOrGUID& target, s32 TView::*figure) const {
  std::lock_guard<std::mutex> hold(viewLock);
  const s32 k = FindView(target);
  return k < 0 || view[k].state != IS_CONNECTED ? -1 : view[k].*figure;
}

s32 RakPeer::GetLastPing(const AddressOrGUID& target) const { return mData->PingOf(target, &TView::lastPing); }
s32 RakPeer::GetAveragePing(const AddressOrGUID& target) const { return mData->PingOf(target, &TView::averagePing); }
s32 RakPeer::GetLowestPing(const AddressOrGUID& target) const { return mData->PingOf(target, &TView::lowestPing); }

s32 RakPeer::GetAveragePingAll() const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  s64 sum = 0;
  s32 n = 0;
  for (const TView& v : mData->view)
    if (v.state == IS_CONNECTED && v.averagePing >= 0) sum += v.averagePing, ++n;
  return n ? s32(sum / n) : -1;
}

void RakPeer::SetTimeouts(u32 connectionMs, u32 noThreadMs, u32 ackMs, const AddressOrGUID& target) {
  TData& d = *mData;
  if (target.IsUndefined()) {
    if (connectionMs) d.defConnectionMs = connectionMs;
    if (noThreadMs) d.defNoThreadMs = noThreadMs;
    if (ackMs) d.defAckMs = ackMs;
  }
  if (!d.active) return;
  TCommand command;
  command.kind = eCmd_Timeouts;
  command.target = target;
  command.a = connectionMs;
  command.b = noThreadMs;
  command.c = ackMs;
  d.Push(std::move(command));
}

void RakPeer::SetTimeoutTime(Time connectionMs, const SystemAddress& target) {
  SetTimeouts(u32(std::min<Time>(connectionMs, 0xFFFFFFFFu)), 0, 0,
              target.IsAssigned() ? AddressOrGUID(target) : AddressOrGUID());
}

Time RakPeer::GetTimeoutTime(const SystemAddress& target) const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  const s32 k = target.IsAssigned() ? mData->FindView(AddressOrGUID(target)) : -1;
  return k < 0 ? mData->defConnectionMs.load() : mData->view[k].connectionMs;
}

Time RakPeer::GetNoThreadTimeout(const AddressOrGUID& target) const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  const s32 k = target.IsUndefined() ? -1 : mData->FindView(target);
  return k < 0 ? mData->defNoThreadMs.load() : mData->view[k].noThreadMs;
}

u32 RakPeer::GetDefaultNoThreadTimeout() const { return mData->defNoThreadMs; }
void RakPeer::SetNoThreadTimeoutActiveByDefault(bool active) { mData->defNoThreadActive = active; }
bool RakPeer::IsNoThreadTimeoutActiveByDefault() const { return mData->defNoThreadActive; }

void RakPeer::SetNoThreadTimeoutActive(const AddressOrGUID& target, bool active) {
  if (!mData->active) return;
  TCommand command;
  command.kind = eCmd_NoThreadActive;
  command.target = target;
  command.flag = active;
  mData->Push(std::move(command));
}

void RakPeer::SetThreadSleepTime(u32 ms) { mData->sleepMs = ms ? ms : 1; }
void RakPeer::SetLogLevel(s32 level) { mData->logLevel = level; }
s32 RakPeer::GetLogLevel() const { return mData->logLevel; }

void RakPeer::ApplyNetworkSimulator(float packetLoss, u16 minExtraPing, u16 extraPingVariance) {
  if (!(packetLoss >= 0)) packetLoss = 0;
  if (packetLoss > 1) packetLoss = 1;
  mData->simLoss = packetLoss;
  mData->simPing = minExtraPing;
  mData->simVariance = extraPingVariance;
}

bool RakPeer::IsNetworkSimulatorActive() const {
  return mData->simLoss.load() > 0 || mData->simPing.load() > 0 || mData->simVariance.load() > 0;
}

bool RakPeer::GetStatistics(const AddressOrGUID& target, RakNetStatistics* out) const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  const s32 k = mData->FindView(target);
  if (k < 0 || mData->view[k].state != IS_CONNECTED || !out) return false;
  *out = mData->view[k].stats;
  return true;
}

bool RakPeer::GetConnectionScrambling(const AddressOrGUID& target) const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  const s32 k = mData->FindView(target);
  return k >= 0 && mData->view[k].remoteScrambles;
}

bool RakPeer::IsScramblingMessages() const { return mData->scramble; }

void RakPeer::AttachPlugin(PluginInterface2* plugin) {
  if (!plugin || plugin->mPeer) return;
  plugin->mPeer = this;
  mData->plugins.push_back(plugin);
  if (plugin->UsesReliabilityLayer()) {
    std::lock_guard<std::mutex> hold(mData->threadPluginLock);
    mData->threadPlugins.push_back(plugin);
    mData->threadPluginCount = u32(mData->threadPlugins.size());
  }
  plugin->OnAttach();
  if (mData->active) plugin->OnRakPeerStartup();
}

void RakPeer::DetachPlugin(PluginInterface2* plugin) {
  if (!plugin || plugin->mPeer != this) return;
  auto it = std::find(mData->plugins.begin(), mData->plugins.end(), plugin);
  if (it == mData->plugins.end()) return;
  // During a pass the entry is only cleared, so the pass neither skips nor repeats a plug-in.
  if (mData->pluginPasses) *it = nullptr;
  else mData->plugins.erase(it);
  {
    // Once this hold is taken no hook of the network thread runs in the plug-in, nor will.
    std::lock_guard<std::mutex> hold(mData->threadPluginLock);
    auto t = std::find(mData->threadPlugins.begin(), mData->threadPlugins.end(), plugin);
    if (t != mData->threadPlugins.end()) mData->threadPlugins.erase(t);
    mData->threadPluginCount = u32(mData->threadPlugins.size());
  }
  plugin->OnDetach();
  plugin->mPeer = nullptr;
}

bool RakPeer::GetTotalStatistics(RakNetStatistics* out) const {
  if (!out || !mData->active) return false;
  RakNetStatistics sum;
  u32 n = 0;
  {
    std::lock_guard<std::mutex> hold(mData->viewLock);
    for (const TView& v : mData->view) {
      if (v.state != IS_CONNECTED) continue;
      const RakNetStatistics& s = v.stats;
      ++n;
      sum.bytesReceivedTotal += s.bytesReceivedTotal;
      sum.bytesSentTotal += s.bytesSentTotal;
      sum.userBytesSentTotal += s.userBytesSentTotal;
      sum.bytesResentTotal += s.bytesResentTotal;
      sum.bytesReceivedLastSecond += s.bytesReceivedLastSecond;
      sum.bytesSentLastSecond += s.bytesSentLastSecond;
      sum.bytesResentLastSecond += s.bytesResentLastSecond;
      sum.maxBytesReceivedPerSecond = std::max(sum.maxBytesReceivedPerSecond, s.maxBytesReceivedPerSecond);
      sum.maxBytesSentPerSecond = std::max(sum.maxBytesSentPerSecond, s.maxBytesSentPerSecond);
      sum.maxBytesResentPerSecond = std::max(sum.maxBytesResentPerSecond, s.maxBytesResentPerSecond);
      sum.packetLossTotal += s.packetLossTotal;
      sum.packetLossLastSecond += s.packetLossLastSecond;
      sum.messagesReceivedTotal += s.messagesReceivedTotal;
      sum.messagesSentTotal += s.messagesSentTotal;
      sum.messagesWaitingForAck += s.messagesWaitingForAck;
      sum.connectionSeconds = std::max(sum.connectionSeconds, s.connectionSeconds);
      sum.networkPing += s.networkPing;
      sum.gamePing += s.gamePing;
      sum.packetsLostTotal += s.packetsLostTotal;
    }
  }
  if (n) {
    sum.packetLossTotal /= float(n);
    sum.packetLossLastSecond /= float(n);
    sum.networkPing /= float(n);
    sum.gamePing /= float(n);
  }
  *out = sum;
  return true;
}

namespace {
bool SendTimeOutMessage(RakPeer& peer, u8 id, const RakNetGUID& target, u32 first, u32 second) {
  BitStream bs;
  WriteSetTimeOut(id, first, second, &bs);
  return peer.Send(&bs, IMMEDIATE_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(target), false) != 0;
}
}  // namespace

bool RakPeer::SendSetTimeOut(const RakNetGUID& target, u32 first, u32 second) {
  return SendTimeOutMessage(*this, ID_SET_TIME_OUT, target, first, second);
}

bool RakPeer::SendSetTimeOutForAll(const RakNetGUID& target, u32 first, u32 second) {
  return SendTimeOutMessage(*this, ID_SET_TIME_OUT_FOR_ALL, target, first, second);
}

void RakPeer::DeleteBackupMsgs(const RakNetGUID& guid) {
  std::lock_guard<std::mutex> hold(mData->backupLock);
  mData->RemoveBackup(guid.g);
}

void RakPeer::TakeBackupMsgs(const RakNetGUID& guid, CBackupMsgsNotSend* out) {
  std::lock_guard<std::mutex> hold(mData->backupLock);
  mData->PurgeBackups(MonotonicMs());
  for (const TStoredBackup& stored : mData->backups)
    if (stored.backup->guid.g == guid.g) {
      if (out) out->CopyMsgs(*stored.backup);
      break;
    }
  mData->RemoveBackup(guid.g);
}

void RakPeer::SetBackupLimits(u32 bytesPerGuid, u32 msgsPerGuid, u64 bytesTotal, u32 lifetimeMs, u32 count) {
  if (count) mData->backupCount = count;
  if (bytesPerGuid) mData->backupBytesPerGuid = bytesPerGuid;
  if (msgsPerGuid) mData->backupMsgsPerGuid = msgsPerGuid;
  if (bytesTotal) mData->backupBytesTotal = bytesTotal;
  if (lifetimeMs) mData->backupLifetimeMs = lifetimeMs;
}

u32 RakPeer::GetBackupCount() const {
  std::lock_guard<std::mutex> hold(mData->backupLock);
  mData->PurgeBackups(MonotonicMs());
  return u32(mData->backups.size());
}

u64 RakPeer::GetBackupBytes() const {
  std::lock_guard<std::mutex> hold(mData->backupLock);
  mData->PurgeBackups(MonotonicMs());
  return mData->backupBytes;
}

void RakPeer::SetMsgIdName(s32 id, const char* name) {
  if (!name) return;
  std::lock_guard<std::mutex> hold(mData->nameLock);
  for (TIdTableData& entry : mData->names) {
    if (entry.id != id) continue;
    if (std::strcmp(entry.name, name) != 0) {
      char* copy = strdup(name);
      if (!copy) return;
      std::free(entry.name);
      entry.name = copy;
    }
    return;
  }
  char* copy = strdup(name);
  if (copy) mData->names.push_back({copy, id});
}

void RakPeer::GetMsgIdName(s32 id, char* buffer, u32 size) const {
  if (!buffer || !size) return;
  std::lock_guard<std::mutex> hold(mData->nameLock);
  for (const TIdTableData& entry : mData->names)
    if (entry.id == id) {
      const size_t length = std::strlen(entry.name);
      if (length + 1 <= size) std::memcpy(buffer, entry.name, length + 1);
      return;
    }
  std::snprintf(buffer, size, "MSGID_%d", id);
}

u16 RakPeer::GetSocketPort(u32 index) const { return index < mData->socketPorts.size() ? mData->socketPorts[index] : 0xFFFF; }
u32 RakPeer::GetSocketPortCount() const { return u32(mData->socketPorts.size()); }

u32 RakPeer::ChooseSocketIndex(u32 value) const {
  const u32 count = GetSocketPortCount();
  return count < 2 ? 0 : 1 + value % (count - 1);
}

u16 RakPeer::GetExternalPort(u32 index) const { return index < mData->externalPorts.size() ? mData->externalPorts[index] : 0xFFFF; }
u32 RakPeer::GetExternalPortCount() const { return u32(mData->externalPorts.size()); }

void RakPeer::SetExternalPort(u32 index, u16 port) {
  if (index < mData->externalPorts.size()) mData->externalPorts[index] = port;
}

u16 RakPeer::GetLocalPortFromGuid(const RakNetGUID& guid) const {
  if (!guid.IsAssigned()) return 0xFFFF;
  std::lock_guard<std::mutex> hold(mData->viewLock);
  const s32 k = mData->FindView(AddressOrGUID(guid));
  if (k < 0 || mData->view[k].state != IS_CONNECTED) return 0xFFFF;
  const u32 socket = mData->view[k].socket;
  return socket < mData->bound.size() ? mData->bound[socket].port : 0xFFFF;
}

// ---------------------------------------------------------------------------------------------
// The network thread.

void RakPeer::TData::Log(const char* text, const SystemAddress& address) const {
  if (logLevel.load() > 0) std::fprintf(stderr, "[kit] %s %s\n", text, address.ToString(true));
}

void RakPeer::TData::Problem(const char* text, const SystemAddress& address, u32 socket) {
  Log(text, address);
  Tell([&](PluginInterface2* p) { p->OnReliabilityLayerNotification(text, 0, address, Local(socket), true); });
}

void RakPeer::TData::DropFlooding(TConn& c) {
  const SystemAddress address = c.address;
  const RakNetGUID remote = c.guid;
  const bool reported = c.reported;
  const bool outgoing = !c.incoming;
  Problem("dropped: more data than the application reads", address, c.socket);
  c.peer->data = reinterpret_cast<void*>(uintptr_t(kRefused));
  enet_peer_disconnect(c.peer, ID_CONNECTION_LOST);
  c.peer = nullptr;
  FreeConn(c);
  if (reported) DeliverReport(ID_CONNECTION_LOST, address, remote);
  else if (outgoing) DeliverReport(ID_CONNECTION_ATTEMPT_FAILED, address, UNASSIGNED_RAKNET_GUID);
}

void RakPeer::TData::Deliver(Packet* packet) {
  waitingBytes += packet->length;
  if (tServing == this) {
    outbox.push_back(packet);
    return;
  }
  std::lock_guard<std::mutex> hold(incomingLock);
  incoming.push_back(packet);
  anyIncoming.store(true, std::memory_order_release);
}

void RakPeer::TData::FlushOutbox() {
  if (outbox.empty()) return;
  std::lock_guard<std::mutex> hold(incomingLock);
  incoming.insert(incoming.end(), outbox.begin(), outbox.end());
  anyIncoming.store(true, std::memory_order_release);
  outbox.clear();
}

void RakPeer::TData::DeliverReport(u8 id, const SystemAddress& address, const RakNetGUID& guid) {
  Packet* packet = RakPeer::AllocatePacket(1);
  if (!packet) return;
  packet->data[0] = id;
  packet->systemAddress = address;
  packet->guid = guid;
  packet->wasGeneratedLocally = true;
  Deliver(packet);
}

s32 RakPeer::TData::FindConnByAddress(const SystemAddress& address) const {
  for (u32 k = 0; k < conns.size(); ++k)
    if (conns[k].used && conns[k].address == address) return s32(k);
  return -1;
}

s32 RakPeer::TData::FindConnByGuid(const RakNetGUID& guid) const {
  for (u32 k = 0; k < conns.size(); ++k)
    if (conns[k].used && conns[k].guidReceived && conns[k].guid == guid) return s32(k);
  return -1;
}

s32 RakPeer::TData::FindConn(const AddressOrGUID& target) const {
  return target.rakNetGuid.IsAssigned() ? FindConnByGuid(target.rakNetGuid) : FindConnByAddress(target.systemAddress);
}

void RakPeer::TData::Refresh(u32 slot, Time now) {
  TConn& c = conns[slot];
  std::lock_guard<std::mutex> hold(viewLock);
  TView& v = view[slot];
  if (!c.used) {
    // A slot the main thread claimed for a connect not yet taken keeps its claim.
    if (v.state != IS_PENDING) v = TView();
    return;
  }
  // A close asked by the main thread stays visible until the thread has acted on it.
  if (v.state != IS_DISCONNECTING && v.state != IS_SILENTLY_DISCONNECTING) v.state = c.state;
  v.address = c.address;
  v.address.systemIndex = u16(slot);
  v.guid = c.guid;
  v.guid.systemIndex = u16(slot);
  v.remoteScrambles = c.remoteScrambles;
  v.socket = c.socket;
  v.connectionMs = c.connectionMs;
  v.noThreadMs = c.noThreadMs;
  if (c.peer && c.state == IS_CONNECTED) {
    v.lastPing = s32(c.peer->lastRoundTripTime);
    v.averagePing = s32(c.peer->roundTripTime);
    v.lowestPing = s32(c.peer->lowestRoundTripTime);
    c.stats.packetLossTotal = float(c.peer->packetLoss) / float(ENET_PEER_PACKET_LOSS_SCALE);
    c.stats.networkPing = float(c.peer->roundTripTime);
    c.stats.gamePing = c.gamePing;
    c.stats.connectionSeconds = u32((now - c.linked) / 1000);
    u32 waiting = 0;
    for (ENetListIterator it = enet_list_begin(&c.peer->sentReliableCommands); it != enet_list_end(&c.peer->sentReliableCommands);
         it = enet_list_next(it))
      if (++waiting >= 1u << 20) break;
    c.stats.messagesWaitingForAck = waiting;
  }
  v.stats = c.stats;
}

void RakPeer::TData::RefreshAll(Time now) {
  for (u32 k = 0; k < conns.size(); ++k) Refresh(k, now);
}

void RakPeer::TData::ApplyTimeouts(TConn& c) {
  if (!c.peer) return;
  const u32 maximum = c.connectionMs;
  const u32 minimum = std::min(c.ackMs, c.connectionMs);
  enet_peer_timeout(c.peer, kTimeoutLimit, minimum, maximum);
}

void RakPeer::TData::FreeConn(TConn& c) {
  for (TDelayed& delayed : c.delayed)
    if (--delayed.packet->referenceCount == 0) enet_packet_destroy(delayed.packet);
  c.delayed.clear();
  for (TDelayed& staged : c.staged)
    if (--staged.packet->referenceCount == 0) enet_packet_destroy(staged.packet);
  c.staged.clear();
  for (Packet* early : c.early) std::free(early);
  // What a reported connection still owed its remote becomes the backup of its GUID.
  EndTrack(c.track, c.reported && c.guidReceived, c.guid);
  c.track = nullptr;
  if (c.peer) c.peer->data = nullptr;
  const u32 slot = u32(&c - conns.data());
  c = TConn();
  std::lock_guard<std::mutex> hold(viewLock);
  view[slot] = TView();
}

void RakPeer::TData::DropSilently(TConn& c) {
  if (c.peer) {
    if (c.enetConnected) {
      c.peer->data = reinterpret_cast<void*>(uintptr_t(kRefused));
      enet_peer_disconnect(c.peer, kCrossedConnection);
    } else {
      c.peer->data = nullptr;
      enet_peer_reset(c.peer);
    }
    c.peer = nullptr;
  }
  FreeConn(c);
}

void RakPeer::TData::SendGuidMessage(TConn& c) {
  u8 bytes[kGuidMessageBytes];
  TGuidMessage m;
  m.guid = guid;
  m.flags = u8((checksum ? kFlagChecksum : 0) | (scramble ? kFlagScramble : 0));
  m.version = RakPeer::kVersion;
  WriteGuidMessage(m, bytes);
  ENetPacket* packet = enet_packet_create(bytes, sizeof(bytes), ENET_PACKET_FLAG_RELIABLE);
  if (packet && enet_peer_send(c.peer, 0, packet) < 0) enet_packet_destroy(packet);
  c.stats.bytesSentTotal += sizeof(bytes);
  c.secondSent += sizeof(bytes);
}

void RakPeer::TData::SendNoThreadMessage(TConn& c, Time now) {
  u8 bytes[kNoThreadMessageBytes];
  TNoThreadMessage m;
  m.time = now;
  m.echoed = c.remoteTime;
  m.heldMs = c.remoteTimeAt ? u32(std::min<Time>(now - c.remoteTimeAt, 0xFFFFFFFFu)) : 0;
  WriteNoThreadMessage(m, bytes);
  ENetPacket* packet = enet_packet_create(bytes, sizeof(bytes), ENET_PACKET_FLAG_RELIABLE);
  if (!packet) return;
  ++packet->referenceCount;
  QueueSend(c, packet, 0, RELIABLE_ORDERED, now);
  if (--packet->referenceCount == 0) enet_packet_destroy(packet);
}

void RakPeer::TData::QueueSend(TConn& c, ENetPacket* packet, u8 channel, u32 reliability, Time now) {
  const u32 extra = simPing.load();
  const u32 variance = simVariance.load();
  c.stats.bytesSentTotal += u32(packet->dataLength);
  c.secondSent += u32(packet->dataLength);
  ++c.stats.messagesSentTotal;
  const u32 number = c.messageNumber++;
  const bool telling = threadPluginCount.load(std::memory_order_relaxed) != 0;
  if (packet->flags & ENET_PACKET_FLAG_RELIABLE) {
    const bool backup = packet->dataLength > 1 && packet->data[0] == ID_USER_PACKET_GAME_MSG;
    if (backup || telling) Keep(c, packet, backup, number);
  }
  if (telling) {
    InternalPacket info;
    info.data = packet->data;
    info.dataBitLength = u32(std::min<size_t>(packet->dataLength, 0x1FFFFFFFu) * 8);
    info.reliability = PacketReliability(reliability);
    info.messageNumber = number;
    Tell([&](PluginInterface2* p) { p->OnInternalPacket(info, number, c.address, Local(c.socket), now, true); });
  }
  // The caller holds a reference: a packet ENet refuses is the caller's to free.
  if (!extra && !variance && c.delayed.empty() && c.enetQueued < kMaxEnetQueued) {
    if (staging) {
      if (c.staged.empty()) stagedSlots.push_back(u32(&c - conns.data()));
      ++packet->referenceCount;
      c.staged.push_back({now, packet, channel});
      c.stagedBytes += u32(packet->dataLength);
      ++c.enetQueued;
    } else if (enet_peer_send(c.peer, channel, packet) == 0) {
      ++c.enetQueued;
    }
    return;
  }
  Time release = now + extra + (variance ? simRandom() % (variance + 1) : 0);
  // Sends leave in order, whatever their drawn delays.
  if (!c.delayed.empty() && release < c.delayed.back().release) release = c.delayed.back().release;
  ++packet->referenceCount;
  c.delayed.push_back({release, packet, channel});
}

void RakPeer::TData::SendStaged(TConn& c) {
  for (TDelayed& staged : c.staged) {
    // A packet ENet refuses goes with the last reference, as an unstaged one would.
    if (c.peer) enet_peer_send(c.peer, staged.channel, staged.packet);
    if (--staged.packet->referenceCount == 0) enet_packet_destroy(staged.packet);
  }
  c.staged.clear();
  c.stagedBytes = 0;
}

// A connection's share of the pass leaves in one run of datagrams: ENet's flush takes its peers in
// turn, a datagram each, so one connection's several datagrams would otherwise each find the
// remote's network thread asleep again. What fits in one datagram waits for the service's flush
// with the others'.
void RakPeer::TData::FlushStaged() {
  for (u32 slot : stagedSlots) {
    TConn& c = conns[slot];
    if (c.staged.empty()) continue;
    const u32 mtu = c.peer && c.peer->mtu ? u32(c.peer->mtu) : u32(ENET_HOST_DEFAULT_MTU);
    const bool several = c.stagedBytes + kCommandOverheadBytes * u32(c.staged.size()) > mtu;
    SendStaged(c);
    if (several && c.peer) enet_host_flush(hosts[c.socket]);
  }
  stagedSlots.clear();
}

void RakPeer::TData::StartAttempt(TConn& c, Time now) {
  if (c.peer) {
    c.peer->data = nullptr;
    enet_peer_reset(c.peer);
    c.peer = nullptr;
  }
  const u32 slot = u32(&c - conns.data());
  if (c.attemptsLeft == 0) {
    const SystemAddress address = c.address;
    Log("connection attempt failed", address);
    FreeConn(c);
    DeliverReport(ID_CONNECTION_ATTEMPT_FAILED, address, UNASSIGNED_RAKNET_GUID);
    return;
  }
  --c.attemptsLeft;
  c.nextAttempt = now + c.attemptInterval;
  c.state = IS_CONNECTING;
  const ENetAddress target = ToEnet(c.address);
  c.peer = enet_host_connect(hosts[c.socket], &target, kOrderingChannels, 0);
  if (!c.peer) {
    c.attemptsLeft = 0;
    return;
  }
  c.peer->data = reinterpret_cast<void*>(uintptr_t(slot + 1));
  Refresh(slot, now);
}

void RakPeer::TData::HandleCommand(TCommand& command, Time now) {
  switch (command.kind) {
    case eCmd_Connect: {
      const u32 slot = command.slot;
      TConn& c = conns[slot];
      // An incoming connection from the same address still in its handshake does not stop the
      // attempt: the two cross, and the GUID messages settle which one stays.
      const s32 existing = FindConnByAddress(command.target.systemAddress);
      if (c.used || (existing >= 0 && (conns[existing].reported || !conns[existing].incoming))) {
        std::lock_guard<std::mutex> hold(viewLock);
        if (!c.used && view[slot].state == IS_PENDING) view[slot] = TView();
        break;
      }
      c = TConn();
      c.used = true;
      c.address = command.target.systemAddress;
      c.socket = command.socket;
      c.attemptsLeft = command.a;
      c.attemptInterval = command.b;
      c.connectionMs = command.c ? command.c : defConnectionMs.load();
      c.noThreadMs = defNoThreadMs;
      c.ackMs = defAckMs;
      c.noThreadActive = defNoThreadActive;
      c.created = now;
      c.state = IS_PENDING;
      StartAttempt(c, now);
      break;
    }
    case eCmd_Close: {
      const s32 k = FindConn(command.target);
      if (k < 0) break;
      TConn& c = conns[k];
      // What this pass sent before the close goes first.
      SendStaged(c);
      if (command.flag && c.peer && c.enetConnected) {
        // The notice follows what was already sent.
        for (TDelayed& delayed : c.delayed) {
          enet_peer_send(c.peer, delayed.channel, delayed.packet);
          if (--delayed.packet->referenceCount == 0) enet_packet_destroy(delayed.packet);
        }
        c.delayed.clear();
        enet_peer_disconnect_later(c.peer, ID_DISCONNECTION_NOTIFICATION);
        c.peer->data = reinterpret_cast<void*>(uintptr_t(kRefused));
        // What goes before the notice may still be acknowledged: the backup waits for ENet's end of
        // the link.
        if (c.track && c.reported) {
          c.track->closingPeer = c.peer;
          closing.push_back(c.track);
          c.track = nullptr;
        }
        c.peer = nullptr;
      } else if (c.peer) {
        c.peer->data = nullptr;
        enet_peer_reset(c.peer);
        c.peer = nullptr;
      }
      FreeConn(c);
      break;
    }
    case eCmd_Send: {
      ENetPacket* packet = command.packet;
      ++packet->referenceCount;
      if (command.flag) {
        const s32 except = command.target.IsUndefined() ? -1 : FindConn(command.target);
        bool first = true;
        for (u32 k = 0; k < conns.size(); ++k)
          if (conns[k].used && conns[k].state == IS_CONNECTED && s32(k) != except) {
            conns[k].stats.userBytesSentTotal += u32(packet->dataLength);
            // A reliable message is kept per connection until its acknowledgement: each connection
            // after the first gets its own packet.
            ENetPacket* own = packet;
            if (!first && (packet->flags & ENET_PACKET_FLAG_RELIABLE))
              own = enet_packet_create(packet->data, packet->dataLength, packet->flags);
            first = false;
            if (!own) continue;
            if (own != packet) ++own->referenceCount;
            QueueSend(conns[k], own, command.channel, command.reliability, now);
            if (own != packet && --own->referenceCount == 0) enet_packet_destroy(own);
          }
      } else {
        const s32 k = FindConn(command.target);
        if (k >= 0 && conns[k].state == IS_CONNECTED) {
          conns[k].stats.userBytesSentTotal += u32(packet->dataLength);
          QueueSend(conns[k], packet, command.channel, command.reliability, now);
        }
      }
      if (--packet->referenceCount == 0) enet_packet_destroy(packet);
      command.packet = nullptr;
      break;
    }
    case eCmd_Ping: {
      u8 bytes[kPingBytes];
      TPing m;
      m.openConnectionsOnly = command.flag;
      m.time = now;
      m.socket = u16(command.socket);
      WritePing(m, bytes);
      ENetBuffer buffer;
      buffer.data = bytes;
      buffer.dataLength = sizeof(bytes);
      const ENetAddress target = ToEnet(command.target.systemAddress);
      enet_socket_send(hosts[command.socket]->socket, &target, &buffer, 1);
      Tell([&](PluginInterface2* p) { p->OnDirectSocketSend(bytes, sizeof(bytes) * 8, command.target.systemAddress, Local(command.socket)); });
      break;
    }
    case eCmd_Timeouts: {
      auto apply = [&](TConn& c) {
        if (command.a) c.connectionMs = command.a;
        if (command.b) c.noThreadMs = command.b;
        if (command.c) c.ackMs = command.c;
        ApplyTimeouts(c);
      };
      if (command.target.IsUndefined()) {
        for (TConn& c : conns)
          if (c.used) apply(c);
      } else {
        const s32 k = FindConn(command.target);
        if (k >= 0) apply(conns[k]);
      }
      break;
    }
    case eCmd_NoThreadActive: {
      const s32 k = FindConn(command.target);
      if (k >= 0) conns[k].noThreadActive = command.flag;
      break;
    }
  }
}

void RakPeer::TData::HandleEvent(u32 socket, ENetEvent& event, Time now) {
  ENetPeer* peer = event.peer;
  const uintptr_t tag = reinterpret_cast<uintptr_t>(peer->data);
  if (tag == kRefused) {
    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
      peer->data = nullptr;
      for (size_t k = 0; k < closing.size(); ++k)
        if (closing[k]->closingPeer == peer) {
          TTrack* track = closing[k];
          closing.erase(closing.begin() + ptrdiff_t(k));
          EndTrack(track, true);
          break;
        }
    }
    return;
  }
  TConn* c = tag ? &conns[tag - 1] : nullptr;
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      if (c) {
        // Our own attempt reached the other side.
        c->enetConnected = true;
        c->linked = now;
        ApplyTimeouts(*c);
        SendGuidMessage(*c);
        break;
      }
      const u32 none = conns.size();
      u32 used = 0, incomingCount = 0, free = none;
      bool room = false;
      const SystemAddress from = FromEnet(peer->address);
      {
        // The slot's view is claimed under the same hold as the search: a Connect on the main thread
        // takes the first view it sees free, and would otherwise take this slot until the next refresh.
        std::lock_guard<std::mutex> hold(viewLock);
        for (u32 k = 0; k < conns.size(); ++k) {
          if (conns[k].used) {
            ++used;
            if (conns[k].incoming) ++incomingCount;
          } else if (free == none && view[k].state == IS_NOT_CONNECTED) {
            free = k;
          }
        }
        room = free != none && used < maxConnections && incomingCount < maxIncoming.load();
        if (room) {
          view[free] = TView();
          view[free].state = IS_CONNECTING;
          view[free].address = from;
        }
      }
      if (!room) {
        peer->data = reinterpret_cast<void*>(uintptr_t(kRefused));
        enet_peer_disconnect(peer, ID_NO_FREE_INCOMING_CONNECTIONS);
        Log("refused: no free incoming connections", FromEnet(peer->address));
        break;
      }
      TConn& n = conns[free];
      n = TConn();
      n.used = true;
      n.incoming = true;
      n.enetConnected = true;
      n.peer = peer;
      n.socket = socket;
      n.address = from;
      n.state = IS_CONNECTING;
      n.created = n.linked = now;
      n.connectionMs = defConnectionMs;
      n.noThreadMs = defNoThreadMs;
      n.ackMs = defAckMs;
      n.noThreadActive = defNoThreadActive;
      peer->data = reinterpret_cast<void*>(uintptr_t(free + 1));
      ApplyTimeouts(n);
      break;
    }
    case ENET_EVENT_TYPE_RECEIVE:
      if (c) HandleReceive(*c, event.packet, event.channelID, now);
      enet_packet_destroy(event.packet);
      break;
    case ENET_EVENT_TYPE_DISCONNECT: {
      peer->data = nullptr;
      if (!c) break;
      c->peer = nullptr;
      const SystemAddress address = c->address;
      const RakNetGUID remote = c->guid;
      if (c->reported) {
        Log(event.data == 0 ? "connection lost" : "disconnected", address);
        FreeConn(*c);
        DeliverReport(event.data == 0 || event.data == ID_CONNECTION_LOST ? ID_CONNECTION_LOST : ID_DISCONNECTION_NOTIFICATION,
                      address, remote);
      } else if (!c->incoming && IsRefusalCode(event.data)) {
        Log("refused", address);
        FreeConn(*c);
        DeliverReport(u8(event.data), address, UNASSIGNED_RAKNET_GUID);
      } else if (!c->incoming && !c->enetConnected) {
        // ENet gave this attempt up: the next one goes when its time comes.
      } else if (event.data == kCrossedConnection) {
        // The other side keeps the connection it opened to us (or we to it).
        FreeConn(*c);
      } else {
        const bool outgoing = !c->incoming;
        FreeConn(*c);
        if (outgoing) DeliverReport(ID_CONNECTION_ATTEMPT_FAILED, address, UNASSIGNED_RAKNET_GUID);
      }
      break;
    }
    default:
      break;
  }
}

Packet* RakPeer::TData::MakePacket(TConn& c, const u8* bytes, u32 length) {
  Packet* out = RakPeer::AllocatePacket(length);
  if (!out) return nullptr;
  std::memcpy(out->data, bytes, length);
  const u32 slot = u32(&c - conns.data());
  out->systemAddress = c.address;
  out->systemAddress.systemIndex = u16(slot);
  out->guid = c.guid;
  out->guid.systemIndex = u16(slot);
  return out;
}

void RakPeer::TData::HandleReceive(TConn& c, ENetPacket* packet, u8 channel, Time now) {
  const u8* bytes = packet->data;
  const u32 length = u32(packet->dataLength);
  c.stats.bytesReceivedTotal += length;
  c.secondReceived += length;
  ++c.stats.messagesReceivedTotal;
  if (threadPluginCount.load(std::memory_order_relaxed)) {
    InternalPacket info;
    info.data = bytes;
    info.dataBitLength = u32(std::min<u32>(length, 0x1FFFFFFFu) * 8);
    info.reliability = (packet->flags & ENET_PACKET_FLAG_RELIABLE) ? RELIABLE_ORDERED
                       : (packet->flags & ENET_PACKET_FLAG_UNSEQUENCED) ? UNRELIABLE : UNRELIABLE_SEQUENCED;
    info.messageNumber = c.stats.messagesReceivedTotal - 1;
    Tell([&](PluginInterface2* p) { p->OnInternalPacket(info, info.messageNumber, c.address, Local(c.socket), now, false); });
  }
  if (!c.guidReceived && channel != 0) {
    // The GUID message goes first on channel 0; another channel's reliable data may still overtake
    // it when it had to be sent again.
    if (length == 0 || IsLocalOnlyId(packet->data[0])) return;
    if (c.early.size() >= 256 || c.earlyBytes + length > kMaxEarlyBytes) return DropFlooding(c);
    c.earlyBytes += length;
    if (Packet* early = MakePacket(c, packet->data, length)) c.early.push_back(early);
    return;
  }
  if (!c.guidReceived) {
    auto refuse = [&](u32 code) {
      Problem("refused: no valid GUID message", c.address, c.socket);
      c.peer->data = reinterpret_cast<void*>(uintptr_t(kRefused));
      enet_peer_disconnect(c.peer, code);
      const bool outgoing = !c.incoming;
      const SystemAddress address = c.address;
      c.peer = nullptr;
      FreeConn(c);
      if (outgoing) DeliverReport(u8(code), address, UNASSIGNED_RAKNET_GUID);
    };
    TGuidMessage m;
    if (!ReadGuidMessage(bytes, length, m)) return refuse(ID_INCOMPATIBLE_PROTOCOL_VERSION);
    const RakNetGUID remote = m.guid;
    const u8 flags = m.flags;
    if (m.version != RakPeer::kVersion || ((flags & kFlagChecksum) != 0) != checksum || !remote.IsAssigned())
      return refuse(ID_INCOMPATIBLE_PROTOCOL_VERSION);
    // Two peers that connect to each other at once: both keep the connection the lower GUID opened
    // and drop the other without a word, so each ends with the same one.
    for (u32 k = 0; k < conns.size() && remote != guid; ++k) {
      TConn& other = conns[k];
      if (&other == &c || !other.used || other.address != c.address || other.incoming == c.incoming || other.reported) continue;
      if (other.guidReceived && other.guid != remote) continue;
      const RakNetGUID opener = c.incoming ? remote : guid;
      const RakNetGUID otherOpener = other.incoming ? remote : guid;
      if (opener < otherOpener) {
        DropSilently(other);
      } else {
        DropSilently(c);
        return;
      }
    }
    // One connection per GUID, ours included.
    if (remote == guid || FindConnByGuid(remote) >= 0) return refuse(ID_ALREADY_CONNECTED);
    c.guid = remote;
    c.guidReceived = true;
    c.remoteScrambles = (flags & kFlagScramble) != 0;
    c.state = IS_CONNECTED;
    c.reported = true;
    c.lastRemoteAlive = now;
    c.nextNoThreadSend = now;
    c.secondStart = now;
    if (c.incoming) SendGuidMessage(c);
    const u32 slot = u32(&c - conns.data());
    Refresh(slot, now);
    RakNetGUID g = c.guid;
    g.systemIndex = u16(slot);
    SystemAddress a = c.address;
    a.systemIndex = u16(slot);
    Log(c.incoming ? "new incoming connection" : "connection accepted", a);
    DeliverReport(c.incoming ? ID_NEW_INCOMING_CONNECTION : ID_CONNECTION_REQUEST_ACCEPTED, a, g);
    for (Packet* early : c.early) {
      early->guid = g;
      early->systemAddress = a;
      Deliver(early);
    }
    c.early.clear();
    return;
  }
  if (length == 0) return;
  if (bytes[0] == ID_CONNECTED_PONG_NOTHREAD) {
    TNoThreadMessage m;
    if (!ReadNoThreadMessage(bytes, length, m)) return;
    c.lastRemoteAlive = now;
    c.remoteTime = m.time;
    c.remoteTimeAt = now;
    const u64 echoed = m.echoed;
    const u32 held = m.heldMs;
    if (echoed && echoed <= now && now - echoed >= held) c.gamePing = float(now - echoed - held);
    return;
  }
  if (IsLocalOnlyId(bytes[0])) return Problem("dropped: an id only the peer makes", c.address, c.socket);
  // An application that does not read cannot be made to hold without bound: the connection whose
  // data would pass the limit is dropped instead.
  if (waitingBytes.load() + length > maxWaitingBytes.load()) return DropFlooding(c);
  if (Packet* out = MakePacket(c, bytes, length)) Deliver(out);
}

bool RakPeer::TData::TakePingToken(const ENetAddress& from, Time now) {
  // Every source and all of them together earn answers at a fixed rate, so the peer cannot be made
  // to flood a third party with pongs.
  const float elapsedTotal = float(now - pingTotalLast) / 1000.0f;
  pingTotalLast = now;
  pingTokensTotal = std::min(float(RakPeer::kPingAnswersTotal), pingTokensTotal + elapsedTotal * RakPeer::kPingAnswersTotal);
  if (pingTokensTotal < 1) return false;
  // Sources that fall on one slot share its rate: a slot handed to each newcomer with a full
  // allowance would let two sources taking turns on it be answered without bound.
  const u32 address = ToHostOrder(from.host);
  const u32 slot = (address * 2654435761u ^ from.port * 40503u) % kPingSources;
  TPingSource& s = pingSources[slot];
  s.tokens = std::min(float(RakPeer::kPingAnswersPerSource), s.tokens + float(now - s.last) / 1000.0f * RakPeer::kPingAnswersPerSource);
  s.last = now;
  if (s.tokens < 1) return false;
  s.tokens -= 1;
  pingTokensTotal -= 1;
  return true;
}

bool RakPeer::TData::Intercept(ENetHost* host) {
  const u8* bytes = host->receivedData;
  const u32 length = u32(host->receivedDataLength);
  u32 socket = 0;
  while (socket + 1 < hosts.size() && hosts[socket] != host) ++socket;
  if (threadPluginCount.load(std::memory_order_relaxed)) {
    const SystemAddress from = FromEnet(host->receivedAddress);
    Tell([&](PluginInterface2* p) { p->OnDirectSocketReceive(bytes, length * 8, from, Local(socket)); });
  }
  // Pongs and refusals go back to the sender within its bound.
  auto answer = [&](u8* data, u32 size) {
    if (!TakePingToken(host->receivedAddress, MonotonicMs())) return true;
    ENetBuffer buffer;
    buffer.data = data;
    buffer.dataLength = size;
    enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    const SystemAddress to = FromEnet(host->receivedAddress);
    Tell([&](PluginInterface2* p) { p->OnDirectSocketSend(data, size * 8, to, Local(socket)); });
    return true;
  };
  TPing ping;
  if (ReadPing(bytes, length, ping)) {
    if (ping.openConnectionsOnly) {
      u32 incomingCount = 0, used = 0;
      for (const TConn& c : conns)
        if (c.used) ++used, incomingCount += c.incoming ? 1 : 0;
      if (incomingCount >= maxIncoming.load() || used >= maxConnections) return true;
    }
    u8 pong[kPongBytes];
    TPong m;
    m.time = ping.time;
    m.socket = ping.socket;
    m.seen = FromEnet(host->receivedAddress);
    WritePong(m, pong);
    return answer(pong, sizeof(pong));
  }
  TPong pong;
  if (ReadPong(bytes, length, pong)) {
    Packet* packet = RakPeer::AllocatePacket(kPongPacketBytes);
    if (!packet) return true;
    std::memcpy(packet->data, bytes, kPongPacketBytes);
    packet->systemAddress = FromEnet(host->receivedAddress);
    // Only a connection binds a GUID to an address; a pong says nothing of its sender's.
    const s32 k = FindConnByAddress(packet->systemAddress);
    if (k >= 0 && conns[k].guidReceived) {
      packet->guid = conns[k].guid;
      packet->guid.systemIndex = u16(k);
      packet->systemAddress.systemIndex = u16(k);
    }
    Deliver(packet);
    return true;
  }
  u32 connectId = 0;
  if (ReadConnectWithOtherChecksum(bytes, length, checksum, connectId)) {
    u8 refusal[kRefusalBytes];
    WriteRefusal(connectId, refusal);
    return answer(refusal, sizeof(refusal));
  }
  if (ReadRefusal(bytes, length, connectId)) {
    // Only the attempt it names, from the address it went to.
    const SystemAddress from = FromEnet(host->receivedAddress);
    for (TConn& c : conns)
      if (c.used && !c.incoming && !c.enetConnected && c.peer && c.address == from && c.peer->connectID == connectId)
        c.refusedChecksum = true;
    return true;
  }
  const float loss = simLoss.load();
  if (loss > 0 && float(simRandom() % 100000) < loss * 100000.0f) return true;
  return false;
}

void RakPeer::TData::Upkeep(Time now) {
  moreToSend = false;
  const u32 calls = receiveCalls.load(std::memory_order_relaxed);
  if (calls != receiveCallsSeen) {
    receiveCallsSeen = calls;
    appAlive = MonotonicMs();
  }
  const bool appAliveNow = MonotonicMs() - appAlive < kAppAliveMs;
  for (u32 k = 0; k < conns.size(); ++k) {
    TConn& c = conns[k];
    if (!c.used) continue;
    if (!c.incoming && !c.enetConnected) {
      if (c.refusedChecksum) {
        const SystemAddress address = c.address;
        Log("refused: the other side's checksum choice differs", address);
        if (c.peer) {
          c.peer->data = nullptr;
          enet_peer_reset(c.peer);
          c.peer = nullptr;
        }
        FreeConn(c);
        DeliverReport(ID_INCOMPATIBLE_PROTOCOL_VERSION, address, UNASSIGNED_RAKNET_GUID);
      } else if (now >= c.nextAttempt) {
        StartAttempt(c, now);
      }
      continue;
    }
    if (!c.guidReceived) {
      if (now - c.linked > RakPeer::kGuidTimeoutMs) {
        const bool outgoing = !c.incoming;
        const SystemAddress address = c.address;
        Problem("no GUID message in time", address, c.socket);
        if (c.peer) {
          c.peer->data = reinterpret_cast<void*>(uintptr_t(kRefused));
          enet_peer_disconnect(c.peer, ID_INCOMPATIBLE_PROTOCOL_VERSION);
          c.peer = nullptr;
        }
        FreeConn(c);
        if (outgoing) DeliverReport(ID_CONNECTION_ATTEMPT_FAILED, address, UNASSIGNED_RAKNET_GUID);
      }
      continue;
    }
    if (!c.peer) continue;
    while (!c.delayed.empty() && c.delayed.front().release <= now && c.enetQueued < kMaxEnetQueued) {
      TDelayed delayed = c.delayed.front();
      c.delayed.pop_front();
      if (enet_peer_send(c.peer, delayed.channel, delayed.packet) == 0) ++c.enetQueued;
      if (--delayed.packet->referenceCount == 0) enet_packet_destroy(delayed.packet);
    }
    // Due sends held back for room in ENet's queue: the next pass comes soon, without waiting for
    // an acknowledgement to wake the thread (spinning would only take the processor from others).
    if (!c.delayed.empty() && c.delayed.front().release <= now) moreToSend = true;
    if (appAliveNow && now >= c.nextNoThreadSend) {
      SendNoThreadMessage(c, now);
      c.nextNoThreadSend = now + kNoThreadSendMs;
    }
    // ENet notices a silent link only when a resend comes due; the connection time-out is counted
    // here from the last datagram heard, so that it holds to the millisecond tick.
    const enet_uint32 enetNow = enet_time_get();
    const bool silent = c.connectionMs && ENET_TIME_DIFFERENCE(enetNow, c.peer->lastReceiveTime) > c.connectionMs &&
                        ENET_TIME_LESS(c.peer->lastReceiveTime, enetNow);
    if (silent || (c.noThreadActive && c.noThreadMs && now - c.lastRemoteAlive > c.noThreadMs)) {
      const SystemAddress address = c.address;
      const RakNetGUID remote = c.guid;
      Log(silent ? "nothing heard within the connection time-out" : "remote application silent past the no-thread time-out", address);
      c.peer->data = reinterpret_cast<void*>(uintptr_t(kRefused));
      enet_peer_disconnect(c.peer, ID_CONNECTION_LOST);
      c.peer = nullptr;
      FreeConn(c);
      DeliverReport(ID_CONNECTION_LOST, address, remote);
      continue;
    }
    if (now - c.secondStart >= 1000) {
      const u32 lost = c.peer->packetsLost;
      // ENet restarts its count every few seconds.
      const u32 resentNow = lost >= c.lastPacketsLost ? lost - c.lastPacketsLost : lost;
      c.lastPacketsLost = lost;
      c.stats.packetsLostTotal += resentNow;
      const u32 mtu = c.peer->mtu ? c.peer->mtu : 1400;
      c.secondResent = resentNow * std::min<u32>(mtu, c.stats.messagesSentTotal ? c.stats.bytesSentTotal / c.stats.messagesSentTotal + 1 : mtu);
      c.stats.bytesResentTotal += c.secondResent;
      c.stats.bytesReceivedLastSecond = c.secondReceived;
      c.stats.bytesSentLastSecond = c.secondSent;
      c.stats.bytesResentLastSecond = c.secondResent;
      c.stats.maxBytesReceivedPerSecond = std::max(c.stats.maxBytesReceivedPerSecond, c.secondReceived);
      c.stats.maxBytesSentPerSecond = std::max(c.stats.maxBytesSentPerSecond, c.secondSent);
      c.stats.maxBytesResentPerSecond = std::max(c.stats.maxBytesResentPerSecond, c.secondResent);
      const u32 sentCount = c.peer->packetsSent;
      c.stats.packetLossLastSecond = sentCount ? std::min(1.0f, float(resentNow) / float(sentCount)) : 0.0f;
      c.secondReceived = c.secondSent = c.secondResent = 0;
      c.secondStart = now;
    }
  }
}

void RakPeer::TData::Run() {
  tServing = this;
  Time lastRefresh = 0;
  while (!stop.load()) {
    const Time now = GetTime();
    {
      std::lock_guard<std::mutex> hold(commandLock);
      working.swap(commands);
    }
    for (TConn& c : conns) {
      if (!c.used || !c.peer) continue;
      u32 queued = 0;
      for (ENetListIterator it = enet_list_begin(&c.peer->outgoingCommands);
           it != enet_list_end(&c.peer->outgoingCommands) && queued < kMaxEnetQueued; it = enet_list_next(it))
        ++queued;
      c.enetQueued = queued;
    }
    staging = true;
    for (TCommand& command : working) HandleCommand(command, now);
    staging = false;
    working.clear();
    FlushStaged();
    // A sender that starts ENet's handshake and never finishes it would hold an ENet peer for
    // ENet's own time-out (half a minute): it gets the time a connection has to send its GUID.
    for (ENetHost* host : hosts)
      for (size_t p = 0; p < host->peerCount; ++p) {
        ENetPeer& peer = host->peers[p];
        if (peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT && peer.timeoutMaximum != RakPeer::kGuidTimeoutMs)
          enet_peer_timeout(&peer, 0, RakPeer::kGuidTimeoutMs, RakPeer::kGuidTimeoutMs);
      }
    Upkeep(now);
    // Servicing sends what the commands and the upkeep queued: ENet walks its whole outgoing queue
    // on every send, so nothing flushes it a second time.
    for (u32 s = 0; s < hosts.size(); ++s) {
      ENetEvent event;
      // A bounded number of events per pass keeps the commands flowing under a flood.
      for (u32 n = 0; n < 4096 && enet_host_service(hosts[s], &event, 0) > 0; ++n) HandleEvent(s, event, now);
    }
    FlushOutbox();
    if (now - lastRefresh >= 100) {
      RefreshAll(now);
      lastRefresh = now;
    }
    // Sleep until a datagram, a command or the next tick.
    ENetSocketSet set;
    ENET_SOCKETSET_EMPTY(set);
    ENetSocket highest = wake;
    ENET_SOCKETSET_ADD(set, wake);
    for (ENetHost* host : hosts) {
      ENET_SOCKETSET_ADD(set, host->socket);
      highest = std::max(highest, host->socket);
    }
    // Asleep first, then the last look at the commands: a command pushed after the look sees the
    // flag and wakes the thread.
    sleeping = true;
    bool pending;
    {
      std::lock_guard<std::mutex> hold(commandLock);
      pending = !commands.empty();
    }
    if (!pending && enet_socketset_select(highest, &set, nullptr, moreToSend ? 1 : sleepMs.load()) > 0 && ENET_SOCKETSET_CHECK(set, wake))
      sal::ClearWakeDescriptor(wake);
    sleeping = false;
  }
  FlushOutbox();
  // Shutting down: notices to every connected system, then a bounded wait for them to go.
  const Time start = GetTime();
  bool any = false;
  if (shutdownBlockMs) {
    for (TConn& c : conns)
      if (c.used && c.peer && c.enetConnected) {
        enet_peer_disconnect_later(c.peer, ID_DISCONNECTION_NOTIFICATION);
        c.peer->data = reinterpret_cast<void*>(uintptr_t(kRefused));
        any = true;
      }
    while (any && GetTime() - start < shutdownBlockMs) {
      any = false;
      for (ENetHost* host : hosts) {
        ENetEvent event;
        while (enet_host_service(host, &event, 1) > 0)
          if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        for (size_t p = 0; p < host->peerCount; ++p)
          if (host->peers[p].state != ENET_PEER_STATE_DISCONNECTED) any = true;
      }
    }
  }
  for (TConn& c : conns) {
    if (c.used) {
      if (c.peer) c.peer->data = nullptr;
      for (TDelayed& delayed : c.delayed)
        if (--delayed.packet->referenceCount == 0) enet_packet_destroy(delayed.packet);
      c.delayed.clear();
      for (Packet* early : c.early) std::free(early);
    }
    // The hosts are destroyed next, with what ENet still holds: nothing may call back into these.
    EndTrack(c.track, false);
    c = TConn();
  }
  for (TTrack* track : closing) EndTrack(track, false);
  closing.clear();
  tServing = nullptr;
}

}  // namespace qoz::com::kit
