#pragma once
// Forwarding through a UDP proxy: a client asks a coordinator (a server it is connected to) for a
// forwarding to another peer of that coordinator; the coordinator has one of its proxy servers
// open two ports, one for each side, and tells both. What arrives at the source's port from the
// source goes out of the target's port to the target, and back; nothing else is forwarded.
//
// Wire (bit streams of the kit), all behind ID_UDP_PROXY_GENERAL and a sub-id:
//   client -> coordinator   1 request   [u64 target][u32 idle ms][u16 source port][u16 target port]
//                           9 cancel    [u64 target][u16 source port][u16 target port]
//                          10 cancel all
//   coordinator -> client   2 success   [u64 target][address proxy][u16 source port][u16 target port]
//                           3 notified  [u64 source][address proxy][u16 source port][u16 target port]
//                           4 no servers, 5 recipient not connected, 6 all busy, 7 in progress
//                             [u64 target]
//                           8 taken     [u64 target]
// A port of 0xffff in a request means "the port the coordinator sees".
#include <vector>

#include "com/kit/PluginInterface2.h"

namespace qoz::com::kit {

enum EUDPProxyMessage : u8 {
  ID_UDP_PROXY_FORWARDING_REQUEST = 1,
  ID_UDP_PROXY_FORWARDING_SUCCEEDED = 2,
  ID_UDP_PROXY_FORWARDING_NOTIFICATION = 3,
  ID_UDP_PROXY_NO_SERVERS_ONLINE = 4,
  ID_UDP_PROXY_RECIPIENT_GUID_NOT_CONNECTED_TO_COORDINATOR = 5,
  ID_UDP_PROXY_ALL_SERVERS_BUSY = 6,
  ID_UDP_PROXY_IN_PROGRESS = 7,
  ID_UDP_PROXY_FORWARDING_TAKEN = 8,
  ID_UDP_PROXY_CANCEL = 9,
  ID_UDP_PROXY_CANCEL_ALL = 10,
};

// What came of a forwarding, in this order of slots.
class UDPProxyClientResultHandler {
 public:
  virtual ~UDPProxyClientResultHandler() = default;
  // 1: the coordinator took the request.
  virtual void OnForwardingRequested(const RakNetGUID& target) = 0;
  // 2: the proxy forwards; this side speaks to the proxy's address at sourcePort.
  virtual void OnForwardingSuccess(const RakNetGUID& target, const SystemAddress& proxy, u16 sourcePort, u16 targetPort) = 0;
  // 3: the proxy was lost; the forwarding should be asked again.
  virtual void OnForwardingRestart(const RakNetGUID& target) = 0;
  // 4: another peer had a forwarding made to this one; it speaks from the proxy's targetPort.
  virtual void OnForwardingNotification(const RakNetGUID& source, const SystemAddress& proxy, u16 sourcePort, u16 targetPort) = 0;
  // 5 to 7: failures.
  virtual void OnNoServersOnline(const RakNetGUID& target) = 0;
  virtual void OnRecipientNotConnected(const RakNetGUID& target) = 0;
  virtual void OnAllServersBusy(const RakNetGUID& target) = 0;
  // 8: the coordinator was already making one; it should be asked again.
  virtual void OnForwardingInProgress(const RakNetGUID& target) = 0;
};

class UDPProxyClient : public PluginInterface2 {
 public:
  const char* GetName() const { return "UDPProxyClient"; }
  void SetResultHandler(UDPProxyClientResultHandler* handler) { mHandler = handler; }
  // Only this system's answers are heard.
  void SetCoordinator(const SystemAddress& coordinator) { mCoordinator = coordinator; }
  // Asks the coordinator for a forwarding from this peer's socket to target, dropped after idleMs
  // without traffic; targetPort 0xffff is the port the coordinator sees of the target. False when
  // the coordinator is not connected.
  bool RequestForwarding(const SystemAddress& coordinator, const RakNetGUID& target, u32 idleMs, u32 socketIndex, u16 targetPort);
  bool CancelForwarding(const SystemAddress& coordinator, const RakNetGUID& target, u16 sourcePort, u16 targetPort);
  bool CancelAllForwardings(const SystemAddress& coordinator);
  PluginReceiveResult OnReceive(Packet* packet) override;

 private:
  UDPProxyClientResultHandler* mHandler = nullptr;
  SystemAddress mCoordinator;
};

// One proxy server: its forwardings, each a pair of ports on the bind address. It runs inside the
// update of the peer it is attached to (any plug-in pass of that peer).
class UDPProxyServer : public PluginInterface2 {
 public:
  static constexpr u32 kMaxForwardings = 256;
  static constexpr u32 kMaxDatagramsPerUpdate = 4096;
  // bindAddress: dotted, 127.0.0.1 unless configured.
  explicit UDPProxyServer(const char* bindAddress = "127.0.0.1");
  ~UDPProxyServer() override;
  UDPProxyServer(const UDPProxyServer&) = delete;
  UDPProxyServer& operator=(const UDPProxyServer&) = delete;
  const char* GetName() const { return "UDPProxyServer"; }
  // Opens a forwarding between source and target; false when full or no port can be had. The
  // proxy's two local ports go to sourcePort (the one the source speaks to) and targetPort.
  bool Open(const SystemAddress& source, const SystemAddress& target, u32 idleMs, u64 owner, u16* sourcePort, u16* targetPort);
  bool Close(u16 sourcePort, u16 targetPort, u64 owner);
  void CloseOwnedBy(u64 owner);
  u32 GetForwardingCount() const { return u32(mForwardings.size()); }
  u32 CountOwnedBy(u64 owner) const;
  SystemAddress GetAddress() const { return SystemAddress(mBind, 0); }
  // Forwards what waits; called by Update.
  void Pump();
  void Update() override { Pump(); }

 private:
  struct TForwarding {
    SystemAddress source, target;
    int sourceFd = -1, targetFd = -1;
    u16 sourcePort = 0, targetPort = 0;
    u32 idleMs = 0;
    u64 lastTraffic = 0;
    u64 owner = 0;
  };
  void Drop(u32 index);
  u32 mBind = 0x7F000001u;
  std::vector<TForwarding> mForwardings;
};

// The coordinator: hands out forwardings of its proxy servers to systems connected to it, between
// two of them, a bounded number a system.
class UDPProxyCoordinator : public PluginInterface2 {
 public:
  static constexpr u32 kMaxForwardingsPerSystem = 8;
  const char* GetName() const { return "UDPProxyCoordinator"; }
  void AddServer(UDPProxyServer* server);
  void RemoveServer(UDPProxyServer* server);
  PluginReceiveResult OnReceive(Packet* packet) override;
  void OnClosedConnection(const SystemAddress& address, RakNetGUID guid, PI2_LostConnectionReason reason) override;

 private:
  std::vector<UDPProxyServer*> mServers;
};

}  // namespace qoz::com::kit
