#pragma once
// The peer's own state, shared by the files of its parts: the connections and what arrives on them,
// the send path, pings and statistics, and the network thread. Only the peer includes it.
#include "com/kit/RakPeer.h"


#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "com/kit/ControlMessages.h"
#include "com/kit/KitWire.h"
#include "com/kit/MessageIdentifiers.h"
#include "sal/clock.h"
#include "sal/net/socket.h"


namespace qoz::com::kit {

namespace peer_internal {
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

inline u32 ToHostOrder(enet_uint32 networkOrder) { return ENET_NET_TO_HOST_32(networkOrder); }
inline enet_uint32 ToNetworkOrder(u32 hostOrder) { return ENET_HOST_TO_NET_32(hostOrder); }

inline Time MonotonicMs() { return sal::GetTicks() / 1000000u; }

// A dotted address, or a name looked up by ENet (blocking).
inline bool Resolve(const char* host, u16 port, SystemAddress& out) {
  if (!out.FromString(host)) {
    ENetAddress resolved;
    if (enet_address_set_host(&resolved, host) != 0) return false;
    out.address = ToHostOrder(resolved.host);
  }
  out.port = port;
  return true;
}

inline SystemAddress FromEnet(const ENetAddress& a) { return SystemAddress(ToHostOrder(a.host), a.port); }

inline ENetAddress ToEnet(const SystemAddress& a) {
  ENetAddress out;
  out.host = ToNetworkOrder(a.address);
  out.port = a.port;
  return out;
}


// Ids that only the peer itself makes: one arriving from a remote system is a forgery.
inline bool IsLocalOnlyId(u8 id) {
  return id <= ID_CONNECTION_GUID || (id >= ID_CONNECTION_REQUEST_ACCEPTED && id <= ID_IP_RECENTLY_CONNECTED) ||
         id == ID_UNCONNECTED_PONG || id == ID_CONNECTED_PONG_NOTHREAD;
}

inline bool IsRefusalCode(u32 data) {
  return data == ID_ALREADY_CONNECTED || data == ID_NO_FREE_INCOMING_CONNECTIONS || data == ID_CONNECTION_BANNED ||
         data == ID_INVALID_PASSWORD || data == ID_INCOMPATIBLE_PROTOCOL_VERSION || data == ID_IP_RECENTLY_CONNECTED;
}

inline std::atomic<int> gEnetUsers{0};
inline std::mutex gEnetLock;

inline bool EnetAcquire() {
  std::lock_guard<std::mutex> hold(gEnetLock);
  if (gEnetUsers.load() == 0 && enet_initialize() != 0) return false;
  ++gEnetUsers;
  return true;
}

inline void EnetRelease() {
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
// A pong owed to a pinger, sent once the pass's connected traffic has been served.
struct TPendingPong {
  u32 socket = 0;
  ENetAddress to{};
  u8 bytes[wire::kPongBytes] = {};
};

struct TPingSource {
  float tokens = 0;
  Time last = 0;
};

}  // namespace peer_internal
using namespace peer_internal;

struct RakPeer::TData {
  RakPeer* owner = nullptr;
  bool active = false;
  bool scramble = false;
  bool checksum = false;
  u32 maxConnections = 0;
  std::atomic<u32> maxIncoming{0};
  std::atomic<u32> maxPerAddress{RakPeer::kDefaultConnectionsPerAddress};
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
  // Told under incomingLock whenever packets join the queue (WaitForPacket).
  std::condition_variable incomingArrived;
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
  std::vector<TPendingPong> pendingPongs;
  // Incoming connections by address, counted when a newcomer finds every place taken.
  std::unordered_map<u32, u32> heldByAddress;
  Time pingTotalLast = 0;
  // Pings read in the window that started at pingWindowStart; the system keeps one ping in
  // 2^pingShedShift of those arriving at the sockets (ShedPings), the others never reach them.
  u32 pingsInWindow = 0;
  Time pingWindowStart = 0;
  u32 pingShedShift = 0;
  bool shedRefused = false;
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
  // Whether ENet may take the connect the host just received (false: it is dropped). May free the
  // ENet peer of another unfinished handshake for it.
  bool AdmitHandshake(ENetHost* host, u32 connectId);
  // Sends the pongs the pass owes (at most kMaxPendingPongs a pass; a pass is a few ms).
  void SendPendingPongs();
  // No connection of the kit's and no ENet peer in any state but disconnected.
  bool Quiet() const;
  // How long a quiet network thread waits between looks (a datagram or a command wakes it at once).
  static constexpr u32 kQuietSleepMs = 100;
  bool TakePingToken(const ENetAddress& from, Time now);
  // Counts a ping read; past the window's share the sockets shed more of the pings.
  void CountPingRead(Time now);
  // Has the system keep one ping in 2^shift on every socket and drop the others before they are
  // queued (a socket filter matching the ping's exact form, so nothing else is touched; 0: none
  // dropped, no filter).
  void ShedPings(u32 shift);
  static constexpr u32 kMaxPingShedShift = 16;
  // Starts a new window once the last is over, shedding half as much when the last one read under
  // half the share; answers the milliseconds left of the window.
  u32 RollPingWindow(Time now);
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

namespace peer_internal {
// The peer whose ENet hosts this thread is serving, for the intercept hook.
extern thread_local RakPeer::TData* tServing;
// The peer whose Receive this thread runs, the innermost one.
extern thread_local RakPeer::TData* tReceiving;
int ENET_CALLBACK InterceptHook(ENetHost* host, ENetEvent* event);
void ENET_CALLBACK OnKeptPacketFreed(ENetPacket* packet);
}  // namespace peer_internal

}  // namespace qoz::com::kit
