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
//
// Proxy servers of other processes log into a coordinator by proving its remote-login secret
// (HMAC-SHA256 over a nonce of the coordinator's and both GUIDs), and the coordinator proves it back:
//   server -> coordinator   11 login
//   coordinator -> server   12 challenge [16 nonce]        (only while logins are accepted)
//   server -> coordinator   13 proof [32]
//   coordinator -> server   14 result [u8 1 or 0][32 the coordinator's proof when 1]
// A coordinator holds one challenge per system at a time, kMaxPendingLogins in all, each for
// kLoginMs. It hands a forwarding to its own proxy servers first, else to a logged-in one:
//   coordinator -> server   15 open      [u32 request][address source][address target][u32 idle ms][u64 owner]
//   server -> coordinator   16 opened    [u32 request][u8 1 or 0][u16 source port][u16 target port]
//   coordinator -> server   17 close     [u64 owner][u16 source port][u16 target port] (0, 0: all of owner)
//   server -> coordinator   18 dropped   [u64 owner][u16 source port][u16 target port] (idle)
// A server takes 15 and 17 only from a coordinator it logged into; an open not answered within
// kLoginMs reads as all servers busy.
#include <map>
#include <string>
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
  ID_UDP_PROXY_LOGIN_REQUEST_FROM_SERVER = 11,
  ID_UDP_PROXY_LOGIN_CHALLENGE = 12,
  ID_UDP_PROXY_LOGIN_PROOF = 13,
  ID_UDP_PROXY_LOGIN_RESULT = 14,
  ID_UDP_PROXY_OPEN_ON_SERVER = 15,
  ID_UDP_PROXY_OPENED_ON_SERVER = 16,
  ID_UDP_PROXY_CLOSE_ON_SERVER = 17,
  ID_UDP_PROXY_DROPPED_ON_SERVER = 18,
};

// The proof of a login: role 'S' from the proxy server, 'C' from the coordinator.
bool UDPProxyLoginProof(const std::string& secret, char role, const u8* nonce, const RakNetGUID& server,
                        const RakNetGUID& coordinator, u8* out);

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
  // The host may allow more; each forwarding holds two sockets, so the process's file limit caps it too.
  void SetMaxForwardings(u32 count) { mMaxForwardings = count; }
  u32 GetMaxForwardings() const { return mMaxForwardings; }
  static constexpr u32 kMaxDatagramsPerUpdate = 4096;
  // bindAddress: dotted, 127.0.0.1 unless configured.
  explicit UDPProxyServer(const char* bindAddress = "127.0.0.1");
  ~UDPProxyServer() override;
  UDPProxyServer(const UDPProxyServer&) = delete;
  UDPProxyServer& operator=(const UDPProxyServer&) = delete;
  const char* GetName() const { return "UDPProxyServer"; }
  // Opens a forwarding between source and target; false when full or no port can be had. The
  // proxy's two local ports go to sourcePort (the one the source speaks to) and targetPort.
  // A locked server opens none. via: the coordinator of another process that asked (0 for this one's).
  bool Open(const SystemAddress& source, const SystemAddress& target, u32 idleMs, u64 owner, u16* sourcePort, u16* targetPort,
            u64 via = 0);
  bool Close(u16 sourcePort, u16 targetPort, u64 owner, u64 via = 0);
  void CloseOwnedBy(u64 owner, u64 via = 0);
  u32 GetForwardingCount() const { return u32(mForwardings.size()); }
  u32 CountOwnedBy(u64 owner, u64 via = 0) const;
  // Forwardings whose source is on the IPv4 address (its port aside).
  u32 CountFrom(u32 address, u64 via = 0) const;
  SystemAddress GetAddress() const { return SystemAddress(mBind, 0); }
  // Forwards what waits; called by Update.
  void Pump();
  void Update() override { Pump(); }

  // Logging into a coordinator of another process (a connected system) with its secret; false when
  // it is not connected. The outcome reaches the handler.
  class ILoginHandler {
   public:
    virtual ~ILoginHandler() = default;
    virtual void OnCoordinatorLogin(const RakNetGUID& coordinator, bool accepted) = 0;
  };
  void SetLoginHandler(ILoginHandler* handler) { mLoginHandler = handler; }
  bool LoginToCoordinator(const RakNetGUID& coordinator, const std::string& secret);
  bool IsLoggedInto(const RakNetGUID& coordinator) const;
  bool IsLoggingInto(const RakNetGUID& coordinator) const;
  void SetLocked(bool locked) { mLocked = locked; }
  bool IsLocked() const { return mLocked; }
  PluginReceiveResult OnReceive(Packet* packet) override;
  void OnClosedConnection(const SystemAddress& address, RakNetGUID guid, PI2_LostConnectionReason reason) override;

 private:
  struct TForwarding {
    SystemAddress source, target;
    int sourceFd = -1, targetFd = -1;
    u16 sourcePort = 0, targetPort = 0;
    u32 idleMs = 0;
    u64 lastTraffic = 0;
    u64 owner = 0;
    u64 via = 0;
  };
  void Drop(u32 index);
  void OnCoordinatorAsks(Packet* packet, u8 sub);
  u32 mBind = 0x7F000001u;
  u32 mMaxForwardings = kMaxForwardings;
  std::vector<TForwarding> mForwardings;
  ILoginHandler* mLoginHandler = nullptr;
  // Per coordinator GUID: the secret while logging in, the challenge it sent (each coordinator its
  // own: logins into several run at once), and whether it took the login.
  struct TLogin {
    std::string secret;
    bool done = false;
    bool challenged = false;
    u8 nonce[16] = {};
  };
  std::map<u64, TLogin> mLogins;
  bool mLocked = false;
};

// The coordinator: hands out forwardings of its proxy servers to systems connected to it, between
// two of them, a bounded number a system.
class UDPProxyCoordinator : public PluginInterface2 {
 public:
  static constexpr u32 kMaxForwardingsPerSystem = 8;
  // What the systems of one address may hold in all: one address cannot take every forwarding.
  static constexpr u32 kMaxForwardingsPerAddress = 64;
  static constexpr u32 kMaxPendingLogins = 256;
  static constexpr u32 kMaxRemoteServers = 1024;
  static constexpr u32 kLoginMs = 10000;
  class IListener {
   public:
    virtual ~IListener() = default;
    // A proxy server logged in or left.
    virtual void OnServersChanged() = 0;
  };
  const char* GetName() const { return "UDPProxyCoordinator"; }
  void AddServer(UDPProxyServer* server);
  void RemoveServer(UDPProxyServer* server);
  void SetListener(IListener* listener) { mListener = listener; }
  // Without a secret (or before SetAcceptingLogins) no proxy server of another process gets in.
  void SetRemoteLoginPassword(const std::string& secret) { mSecret = secret; }
  void SetAcceptingLogins(bool on) { mAccepting = on; }
  // The proxy servers of this process and those logged in from others.
  u32 GetServerCount() const { return u32(mServers.size() + mRemote.size()); }
  bool IsRemoteServer(const RakNetGUID& guid) const;
  // Forwardings open on servers of other processes.
  u32 GetRemoteForwardingCount() const { return u32(mRemoteOpen.size()); }
  PluginReceiveResult OnReceive(Packet* packet) override;
  void Update() override;
  void OnClosedConnection(const SystemAddress& address, RakNetGUID guid, PI2_LostConnectionReason reason) override;

 private:
  struct TPendingLogin {
    u8 nonce[16];
    u64 started = 0;
  };
  struct TRemoteOpen {
    u64 asker = 0, target = 0, server = 0;
    u32 askerAddress = 0;
    u16 sourcePort = 0, targetPort = 0;
    u64 started = 0;  // while the server has not answered
    bool pending = true;
  };
  void OnLogin(Packet* packet, u8 sub, BitStream& in);
  void OnServerAnswer(Packet* packet, u8 sub, BitStream& in);
  u32 CountOwnedBy(u64 asker) const;
  u32 CountFrom(u32 address) const;
  void CloseRemote(u64 asker, u64 server, u16 sourcePort, u16 targetPort);
  void Granted(u64 asker, u64 target, const SystemAddress& proxy, u16 sourcePort, u16 targetPort);
  std::vector<UDPProxyServer*> mServers;
  IListener* mListener = nullptr;
  std::string mSecret;
  bool mAccepting = false;
  std::map<u64, TPendingLogin> mPending;
  std::vector<u64> mRemote;
  // By request number; bounded by kMaxForwardingsPerSystem per connected system.
  std::map<u32, TRemoteOpen> mRemoteOpen;
  u32 mNextRequest = 1;
  u32 mNextRemote = 0;
};

}  // namespace qoz::com::kit
