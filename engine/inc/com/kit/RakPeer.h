#pragma once
// The kit peer: up to 9 sockets (one ENet host each) and 1024 connections, run by a network thread
// of its own. The application calls it from one thread (the main thread); packets and connection
// reports reach that thread through a locked queue and Receive.
//
// A connection is ENet's, plus one message each side sends first: [u8 ID_CONNECTION_GUID][u64 GUID]
// [u8 flags: bit 0 checksums, bit 1 scrambling][u8 kit version]. The side that was connected to
// checks it (a GUID already connected here is refused with 18, a full peer refuses with 20, another
// version or checksum choice with 25) and answers with its own; only then do the two sides report
// 19 and 16. A GUID is bound to its ENet peer for the life of the connection: every packet carries
// the bound GUID, never one read from the payload. A refusal travels as the data of ENet's
// disconnection; a closed connection's notice carries 21. Hosts with different checksum choices
// cannot read each other's datagrams: ENet's connect from one is answered in the intercept hook with
// [u8 25][u32 the attempt's connect id][16-byte mark], which ends that attempt with 25.
//
// Unconnected pings and pongs are single datagrams read by ENet's intercept hook before its own
// protocol: a ping is [u8 1 or 2][u64 time][u16 socket index][16-byte mark], the pong
// [u8 28][u64 time][u16 socket index][address seen][16-byte mark]; the application receives the pong
// as [28][u64 time][u16 socket index][address seen].
//
// Time-outs: the connection time-out bounds how long an unanswering link lives, the acknowledgement
// time-out how long a reliable message waits for its acknowledgement once it has been sent again,
// and the no-thread time-out how long the remote's application may stay silent while its network
// thread still answers: each peer's network thread sends ID_CONNECTED_PONG_NOTHREAD
// ([u8 130][u64 time][u64 echoed time][u32 held ms]) once a second while its application keeps
// calling Receive.
//
// Backups: every reliable ID_USER_PACKET_GAME_MSG message (more than the id byte) a connection sends
// is kept by the peer until ENet frees it after its acknowledgement. When a reported connection ends
// (closed here or there, lost, dropped), what is left, sent and unacknowledged first and then unsent,
// becomes the backup of the remote GUID, which the session layer takes once with TakeBackupMsgs. A
// close with a notice lets what is already queued go first: its backup is made when ENet ends the
// link. Backups are bounded per GUID and in all, and expire (SetBackupLimits).
#include "com/kit/BitStream.h"
#include "com/kit/CBackupMsgsNotSend.h"
#include "com/kit/PluginInterface2.h"

namespace qoz::com::kit {

// The per-connection statistics record, 19 words, in the order the developer screen reads them.
struct RakNetStatistics {
  u32 bytesReceivedTotal = 0;         // 0
  u32 bytesSentTotal = 0;             // 1: every byte handed to the link, the kit's own included
  u32 userBytesSentTotal = 0;         // 2: bytes of the application's sends
  u32 bytesResentTotal = 0;           // 3: estimated from the reliable commands sent again
  u32 bytesReceivedLastSecond = 0;    // 4
  u32 bytesSentLastSecond = 0;        // 5
  u32 bytesResentLastSecond = 0;      // 6
  u32 maxBytesReceivedPerSecond = 0;  // 7
  u32 maxBytesSentPerSecond = 0;      // 8
  u32 maxBytesResentPerSecond = 0;    // 9
  float packetLossTotal = 0;          // 10: 0 to 1
  float packetLossLastSecond = 0;     // 11: 0 to 1
  u32 messagesReceivedTotal = 0;      // 12
  u32 messagesSentTotal = 0;          // 13
  u32 messagesWaitingForAck = 0;      // 14
  u32 connectionSeconds = 0;          // 15
  float networkPing = 0;              // 16: the link's mean round trip, ms
  float gamePing = 0;                 // 17: round trip through both applications, ms
  u32 packetsLostTotal = 0;           // 18: reliable commands that timed out and went again
};
static_assert(sizeof(RakNetStatistics) == 19 * 4);

class RakPeer {
 public:
  static constexpr u8 kVersion = 1;
  // Defaults of a new peer.
  static constexpr u32 kDefaultConnectionTimeoutMs = 10000;
  static constexpr u32 kDefaultNoThreadTimeoutMs = 30000;
  static constexpr u32 kDefaultAckTimeoutMs = 5000;
  // A connection that sends no GUID message within this is dropped.
  static constexpr u32 kGuidTimeoutMs = 3000;
  // Unconnected pings answered per source address and port, a second, and over all sources: what
  // clients choosing a server by its ping need, no more (a flood of pings costs the peer its
  // answers, not its connected systems' traffic: pongs go after a pass has served that).
  static constexpr u32 kPingAnswersPerSource = 4000;
  static constexpr u32 kPingAnswersTotal = 20000;
  static constexpr u32 kMaxPendingPongs = 1024;
  // Pings read a window over all sources: past this many in a window of kPingWindowMs the system
  // drops the peer's pings before they reach its sockets, for the rest of the window, so that a
  // flood cannot fill the receive buffer the connected systems' datagrams wait in (twice what the
  // answers' budget can use).
  static constexpr u32 kPingWindowMs = 50;
  static constexpr u32 kPingsReadPerWindow = 2 * kPingAnswersTotal * kPingWindowMs / 1000;
  // The most the application may leave unread (packets received and not given back): past it the
  // connection whose data would pass it is dropped (22).
  static constexpr u64 kDefaultMaxWaitingBytes = u64(256) << 20;

  RakPeer();
  ~RakPeer();
  RakPeer(const RakPeer&) = delete;
  RakPeer& operator=(const RakPeer&) = delete;
  static RakPeer* GetInstance();
  static void DestroyInstance(RakPeer* peer);

  // Opens one ENet host per descriptor (port 0: any free port) and starts the network thread.
  // RAKNET_STARTED, or SOCKET_PORT_ALREADY_IN_USE (5), SOCKET_FAILED_TO_BIND and the other codes.
  StartupResult Startup(bool scrambleMessages, bool checksumMessages, u32 maxConnections,
                        const SocketDescriptor* descriptors, u32 descriptorCount, s32 threadPriority = -99999);
  StartupResult Startup(u32 maxConnections, const SocketDescriptor* descriptors, u32 descriptorCount,
                        s32 threadPriority = -99999) {
    return Startup(false, false, maxConnections, descriptors, descriptorCount, threadPriority);
  }
  bool IsActive() const;
  // Sends the disconnection notices and waits up to blockDurationMs for them to go (0: none sent,
  // the others find out by their time-outs), then closes every socket and stops the thread.
  void Shutdown(u32 blockDurationMs, u8 orderingChannel = 0, PacketPriority priority = LOW_PRIORITY);

  void SetMaximumIncomingConnections(u16 count);
  u16 GetMaximumIncomingConnections() const;
  // The most incoming connections one IPv4 address may hold at once, over every socket of the peer
  // (0: no limit): one process cannot take every place. A connection past it is refused with 20.
  // When the places are full, a newcomer takes the place of the oldest incoming connection that has
  // not yet sent its GUID, so connections that never identify cannot keep others out.
  static constexpr u16 kDefaultConnectionsPerAddress = 16;
  void SetMaximumConnectionsPerAddress(u16 count);
  u16 GetMaximumConnectionsPerAddress() const;
  u16 NumberOfConnections() const;
  u32 GetMaximumNumberOfPeers() const;

  // Names are looked up here (dotted addresses need no lookup). Each attempt lasts
  // timeBetweenSendConnectionAttemptsMS; after the last one the application receives 17.
  // timeoutTime 0 keeps the default connection time-out.
  ConnectionAttemptResult Connect(const char* host, u16 remotePort, const char* passwordData, s32 passwordDataLength,
                                  const void* publicKey = nullptr, u32 connectionSocketIndex = 0,
                                  u32 sendConnectionAttemptCount = 12, u32 timeBetweenSendConnectionAttemptsMS = 500,
                                  Time timeoutTime = 0);
  void CloseConnection(const AddressOrGUID& target, bool sendDisconnectionNotification, u8 orderingChannel = 0,
                       PacketPriority priority = LOW_PRIORITY);
  ConnectionState GetConnectionState(const AddressOrGUID& target) const;
  bool IsConnected(const AddressOrGUID& target) const { return GetConnectionState(target) == IS_CONNECTED; }

  // Answers a receipt number (never 0), or 0 when nothing was sent: not started, no data, channel
  // out of range, target not connected. broadcast sends to every connected system but the target.
  u32 Send(const BitStream* bs, PacketPriority priority, PacketReliability reliability, char orderingChannel,
           const AddressOrGUID& target, bool broadcast, u32 forceReceiptNumber = 0);
  u32 Send(const char* data, u32 length, PacketPriority priority, PacketReliability reliability, char orderingChannel,
           const AddressOrGUID& target, bool broadcast, u32 forceReceiptNumber = 0);
  // The next packet, after the plug-ins have seen it; null when none waits.
  Packet* Receive();
  // Waits until a packet is there for Receive, or ms have passed; true when one is. What a server
  // with nothing to do waits on, in place of looking again every millisecond. Main thread only.
  bool WaitForPacket(u32 ms);
  // Puts a packet made here (AllocatePacket) into the peer's input, first or last; the peer owns it
  // from then on, and plug-ins see it as any other. Main thread only.
  void PushBackPacket(Packet* packet, bool pushAtHead);
  void DeallocatePacket(Packet* packet);
  static Packet* AllocatePacket(u32 length);
  void SetMaximumWaitingBytes(u64 bytes);

  RakNetGUID GetMyGUID() const;
  RakNetGUID GetGuidFromSystemAddress(const SystemAddress& address) const;
  SystemAddress GetSystemAddressFromGuid(const RakNetGUID& guid) const;
  // The connected systems, in connection-slot order; answers how many were written.
  u32 GetSystemList(SystemAddress* addresses, RakNetGUID* guids, u32 capacity) const;
  // The address a socket is bound to (its port the real one when 0 was asked); unassigned past the
  // sockets.
  SystemAddress GetMyBoundAddress(u32 socketIndex = 0) const;
  u32 GetSocketCount() const;
  SystemAddress GetInternalID(const SystemAddress& unused = SystemAddress(), u32 index = 0) const {
    (void)unused;
    return GetMyBoundAddress(index);
  }

  // Sends an unconnected ping from the given socket; the answer comes back as 28.
  // onlyReplyOnAcceptingConnections asks the remote to stay silent while it accepts nobody.
  bool Ping(const char* host, u16 remotePort, bool onlyReplyOnAcceptingConnections, u32 connectionSocketIndex = 0);
  // The latest round trip, the mean and the lowest, ms; -1 when not connected.
  s32 GetLastPing(const AddressOrGUID& target) const;
  s32 GetAveragePing(const AddressOrGUID& target) const;
  s32 GetLowestPing(const AddressOrGUID& target) const;
  // Mean over every connected system; -1 with none.
  s32 GetAveragePingAll() const;

  // Time-outs of one system (by GUID or address), or, with an undefined target, the defaults for
  // new connections and every connected system. 0 keeps a value as it is.
  void SetTimeouts(u32 connectionMs, u32 noThreadMs, u32 ackMs, const AddressOrGUID& target = AddressOrGUID());
  void SetTimeoutTime(Time connectionMs, const SystemAddress& target);
  Time GetTimeoutTime(const SystemAddress& target) const;
  Time GetNoThreadTimeout(const AddressOrGUID& target) const;
  u32 GetDefaultNoThreadTimeout() const;
  void SetNoThreadTimeoutActiveByDefault(bool active);
  bool IsNoThreadTimeoutActiveByDefault() const;
  void SetNoThreadTimeoutActive(const AddressOrGUID& target, bool active);
  // How long the network thread waits when nothing happens (it wakes at once for any send; what
  // is sent from within Receive, the plug-ins' work, wakes it as Receive returns, all together).
  void SetThreadSleepTime(u32 ms);
  void SetLogLevel(s32 level);
  s32 GetLogLevel() const;

  // The network simulator: incoming datagrams are lost with the given chance (ENet sends lost
  // reliable data again, as it would over a lossy network), and every send waits the extra ping plus
  // up to the variance before it leaves, in order.
  void ApplyNetworkSimulator(float packetLoss, u16 minExtraPing, u16 extraPingVariance);
  bool IsNetworkSimulatorActive() const;

  bool GetStatistics(const AddressOrGUID& target, RakNetStatistics* out) const;
  bool GetConnectionScrambling(const AddressOrGUID& target) const;
  bool IsScramblingMessages() const;

  // Every connected system's figures together: counters summed, maxima the largest, loss ratios
  // and pings the mean. False when the peer is not started.
  bool GetTotalStatistics(RakNetStatistics* out) const;

  void AttachPlugin(PluginInterface2* plugin);
  void DetachPlugin(PluginInterface2* plugin);

  // [u8 ID_SET_TIME_OUT or ID_SET_TIME_OUT_FOR_ALL][u32][u32], immediate, reliable ordered on
  // channel 0, to the target alone. False when the send was refused.
  bool SendSetTimeOut(const RakNetGUID& target, u32 first, u32 second);
  bool SendSetTimeOutForAll(const RakNetGUID& target, u32 first, u32 second);

  // Backups of unsent game-session messages, by remote GUID (the 64-bit id; the system index does
  // not matter).
  void DeleteBackupMsgs(const RakNetGUID& guid);
  // Appends copies of the backup's messages to out, then deletes the backup: a backup is handed
  // out once. Without a backup out is left as it is.
  void TakeBackupMsgs(const RakNetGUID& guid, CBackupMsgsNotSend* out);
  // The bounds of the backups: bytes and messages of one GUID's backup (the later messages of a
  // longer one are left out), bytes and number of all backups (the oldest backups go first), and
  // how long a backup is kept untaken. 0 keeps a value as it is.
  static constexpr u32 kDefaultBackupBytesPerGuid = 4u << 20;
  static constexpr u32 kDefaultBackupMsgsPerGuid = 65536;
  static constexpr u64 kDefaultBackupBytesTotal = u64(32) << 20;
  static constexpr u32 kDefaultBackupCount = 1024;
  static constexpr u32 kDefaultBackupLifetimeMs = 300000;
  void SetBackupLimits(u32 bytesPerGuid, u32 msgsPerGuid, u64 bytesTotal, u32 lifetimeMs, u32 count = 0);
  // Backups held now, and their bytes.
  u32 GetBackupCount() const;
  u64 GetBackupBytes() const;

  // Names of message ids for logs. An id without a name reads "MSGID_<id>". GetMsgIdName copies a
  // registered name only when it fits with its terminator (the buffer is left as it is otherwise);
  // the "MSGID_" form is cut to the buffer.
  void SetMsgIdName(s32 id, const char* name);
  void GetMsgIdName(s32 id, char* buffer, u32 size) const;

  // The local port of each socket bound at start-up, in socket order, and the external port last
  // learnt for each (0xFFFF until then). Past the count: 0xFFFF.
  u16 GetSocketPort(u32 index) const;
  u32 GetSocketPortCount() const;
  // 0 with fewer than two sockets; otherwise 1 + value % (count - 1): socket 0 is never chosen.
  u32 ChooseSocketIndex(u32 value) const;
  u16 GetExternalPort(u32 index) const;
  u32 GetExternalPortCount() const;
  void SetExternalPort(u32 index, u16 port);
  // The local port of the socket a connected GUID's connection uses; 0xFFFF for the unassigned
  // GUID or one not connected.
  u16 GetLocalPortFromGuid(const RakNetGUID& guid) const;

  struct TData;

 private:
  void Notify(Packet* packet);
  TData* mData;
};

}  // namespace qoz::com::kit
