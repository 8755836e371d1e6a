#pragma once
// Direct links between the devices of two players of a networking-kit session. The owner (the
// kit's multiplayer back end) asks for a link to a peer by its GUID, feeds every incoming packet to
// OnPacket, calls Update every frame, and gets one result per peer: 2 connected directly (a port
// the peer opened by UPnP), 3 after NAT punch-through, 4 through a UDP proxy, 1 failed. The three
// methods are tried in that order; the side that made the link confirms it to the other with
// ID_CONNECTED_TYPE and its 32-bit result.
//
// Attempt states: 0 not started (waits for the rotation index), 1 method running, 2 method
// succeeded (connect next), 3 connecting, 4 waiting for the link, 5 finished.
#include "com/kit/NatPunchthrough.h"
#include "com/kit/RakPeer.h"
#include "com/kit/UDPProxyClient.h"
#include "qot/dtl/vector.h"

namespace qoz::com {

class CDirectConnet_RakNet;

// What the owner receives for a peer.
struct TResultConexion {
  kit::RakNetGUID guid;
  kit::SystemAddress address;
  s32 result = 0;
};

// What the component needs of its owner.
class IDirectConnectOwner {
 public:
  virtual ~IDirectConnectOwner() = default;
  virtual kit::RakPeer* GetPeer() = 0;
  // The facilitator of NAT punch-through and the UDP proxy's coordinator.
  virtual kit::SystemAddress GetServerAddress() = 0;
  // Method 0 UPnP, 1 NAT punch-through, 2 UDP proxy.
  virtual bool IsMethodOff(u32 method) = 0;
  // The flag given to the NAT punch-through client.
  virtual bool GetNatPunchFlag() = 0;
  // Whether a peer's UPnP port is reachable, given the owner's value of the attempt.
  virtual bool IsUPnPReachable(u32 value, u16 port) = 0;
  virtual void OnTResultConexion(const TResultConexion& result) = 0;
};

class CDirectConnet_RakNet : public kit::UDPProxyClientResultHandler {
 public:
  enum EResult : s32 { eResult_None = 0, eResult_Failed = 1, eResult_Direct = 2, eResult_NatPunch = 3, eResult_Proxy = 4 };
  enum EMethod : u16 { eMethod_UPnP = 0, eMethod_NatPunch = 1, eMethod_Proxy = 2, eMethod_Count = 3 };
  // Deferred attempts start this long after they were asked.
  static constexpr u64 kDeferMs = 5000;
  // Confirmations that came before their peer was asked for: one a GUID, at most this many, each
  // kept this long.
  static constexpr u32 kMaxWaitingResults = 64;
  static constexpr u64 kWaitingResultMs = 60000;
  static constexpr u32 kProxyIdleMs = 600000;
  // A method still without a result after this long has failed.
  static constexpr u64 kMethodTimeoutMs = 20000;

  struct TClientConexion {
    kit::RakNetGUID guid;
    kit::SystemAddress address;
    s32 result = eResult_None;
    // The forwarding's ports, kept to cancel it.
    u16 sourcePort = 0;
    u16 targetPort = 0;
    bool forwarding = false;
    bool passive = false;
  };

  struct TPortLists {
    dtl::vector<u16> lists[3];
  };

  struct TPendientes {
    u64 startTime = 0;
    kit::RakNetGUID guid;
    kit::SystemAddress address;
    u32 ownerValue = 0;
    TPortLists ports;
    u16 socketIndex = 0;
    u16 method = eMethod_UPnP;
    s32 state = 0;
    TClientConexion* client = nullptr;
    IDirectConnectOwner* owner = nullptr;
    u64 timer = 0;
    bool timerRunning = false;
    s32 methodResult = 0;
  };

  struct TClosingConections {
    kit::RakNetGUID guid;
    bool forwarding = false;
    u16 sourcePort = 0;
    u16 targetPort = 0;
  };

  // One way of reaching a peer.
  class IFramework {
   public:
    virtual ~IFramework() = default;
    virtual const char* GetName() const = 0;
    virtual const char* GetDescription() const = 0;
    virtual const char* GetSuccessText() const = 0;
    virtual bool IsUsable() const { return true; }
    virtual void Init(CDirectConnet_RakNet* owner) { mOwner = owner; }
    virtual void Start(TPendientes& attempt) = 0;
    virtual void ProcessPacket(kit::Packet* packet, TPendientes& attempt) { (void)packet, (void)attempt; }
    virtual void Shutdown() {}

   protected:
    CDirectConnet_RakNet* mOwner = nullptr;
  };

  CDirectConnet_RakNet() = default;
  ~CDirectConnet_RakNet() override;
  CDirectConnet_RakNet(const CDirectConnet_RakNet&) = delete;
  CDirectConnet_RakNet& operator=(const CDirectConnet_RakNet&) = delete;

  bool Init(IDirectConnectOwner* owner);
  void Stop();
  bool IsStarted() const { return mStarted; }

  void StartConnection(const kit::RakNetGUID& guid, const kit::SystemAddress& address, u32 ownerValue, bool passive, u16 socketIndex,
                       const TPortLists& ports);
  // The same, started kDeferMs later by Update.
  void StartConnectionDeferred(const kit::RakNetGUID& guid, const kit::SystemAddress& address, u32 ownerValue, bool passive,
                               u16 socketIndex, const TPortLists& ports);
  // Drops every attempt, deferred or running, and every waiting result of a GUID; its client stays.
  void ForgetPending(const kit::RakNetGUID& guid);
  void CloseConnection(const kit::RakNetGUID& guid, bool keepForClosing, bool report);
  void CancelClosing(const kit::RakNetGUID& guid);
  void CloseAll();
  bool RequestNatConfiguration();
  void OnPacket(kit::Packet* packet);
  void Update();
  void ReportResult(const TResultConexion& result);

  void SetRotationIndex(s32 index) { mRotation = index; }
  s32 GetRotationIndex() const { return mRotation; }
  // The port of a list for the rotation index: 0xffff for an empty list, the one entry of a
  // one-entry list, else entry 1 + (k mod (n - 1)).
  static u16 ChoosePort(const dtl::vector<u16>& list, s32 rotation);

  IDirectConnectOwner* GetOwner() const { return mOwner; }
  IFramework* GetFramework(u32 method) const { return method < eMethod_Count ? mFrameworks[method] : nullptr; }
  kit::NatPunchthroughClient* GetNatClient() const { return mNat; }
  kit::UDPProxyClient* GetProxyClient() const { return mProxy; }
  const TClientConexion* FindClient(const kit::RakNetGUID& guid) const;
  // The running (active) attempt of a GUID; null when none.
  const TPendientes* FindActive(const kit::RakNetGUID& guid) const;
  u32 GetAttemptCount() const { return u32(mDeferred.size() + mPassive.size() + mActive.size()); }
  u32 GetWaitingResultCount() const { return u32(mWaiting.size()); }
  u32 GetClosingCount() const { return u32(mClosing.size()); }
  u32 GetClientCount() const { return u32(mClients.size()); }

  // The UDP proxy's results.
  void OnForwardingRequested(const kit::RakNetGUID& target) override;
  void OnForwardingSuccess(const kit::RakNetGUID& target, const kit::SystemAddress& proxy, u16 sourcePort, u16 targetPort) override;
  void OnForwardingRestart(const kit::RakNetGUID& target) override;
  void OnForwardingNotification(const kit::RakNetGUID& source, const kit::SystemAddress& proxy, u16 sourcePort,
                                u16 targetPort) override;
  void OnNoServersOnline(const kit::RakNetGUID& target) override;
  void OnRecipientNotConnected(const kit::RakNetGUID& target) override;
  void OnAllServersBusy(const kit::RakNetGUID& target) override;
  void OnForwardingInProgress(const kit::RakNetGUID& target) override;

 private:
  struct TWaiting {
    TResultConexion result;
    u64 since = 0;
  };
  TClientConexion* Client(const kit::RakNetGUID& guid);
  TPendientes* Active(const kit::RakNetGUID& guid);
  void StartMethod(TPendientes& attempt);
  void NextMethod(TPendientes& attempt);
  void Connect(TPendientes& attempt);
  void Confirm(TPendientes& attempt);
  void CancelForwarding(const kit::RakNetGUID& guid, u16 sourcePort, u16 targetPort);
  void FailProxy(const kit::RakNetGUID& target);
  void RestartProxy(const kit::RakNetGUID& target);
  void DestroyClient(TClientConexion* client);
  void DropExpiredWaiting(u64 now);
  void EndAttemptsLinkedBy(const kit::RakNetGUID& guid);
  // Results reached inside a pass go to the owner once the pass is over, so that the owner may
  // start or close connections from its receiver.
  void Deliver(const TResultConexion& result) { mOutbox.push_back(result); }
  void Flush();

  dtl::vector<TPendientes> mDeferred;
  dtl::vector<TPendientes> mPassive;
  dtl::vector<TPendientes> mActive;
  IDirectConnectOwner* mOwner = nullptr;
  bool mStarted = false;
  IFramework* mFrameworks[eMethod_Count] = {};
  kit::NatPunchthroughClient* mNat = nullptr;
  kit::UDPProxyClient* mProxy = nullptr;
  dtl::vector<TClosingConections> mClosing;
  dtl::vector<TClientConexion*> mClients;
  dtl::vector<TWaiting> mWaiting;
  dtl::vector<TResultConexion> mReady;
  dtl::vector<TResultConexion> mOutbox;
  u32 mPasses = 0;
  s32 mRotation = -1;
};

// The game session's words for the component: the session asks to check a member (its listener
// flag makes the attempt passive, its NAT type is the owner's value, the local member's index is
// the rotation index), forgets a member's attempts, closes a member's link, and hears each result.
class CDirectConnectSessionAdapter {
 public:
  explicit CDirectConnectSessionAdapter(CDirectConnet_RakNet& component) : mComponent(component) {}
  void StartCheck(const kit::RakNetGUID& guid, const kit::SystemAddress& address, u32 natType, bool listener, s32 localMemberIndex,
                  u16 socketIndex, const CDirectConnet_RakNet::TPortLists& ports) {
    mComponent.SetRotationIndex(localMemberIndex);
    mComponent.StartConnection(guid, address, natType, listener, socketIndex, ports);
  }
  void ForgetPending(const kit::RakNetGUID& guid) { mComponent.ForgetPending(guid); }
  void CloseConnection(const kit::RakNetGUID& guid, bool keepForClosing, bool report) {
    mComponent.CloseConnection(guid, keepForClosing, report);
  }
  // Results 2, 3 and 4 count as connected, 1 as failed; the results themselves reach the owner's
  // OnTResultConexion.
  static bool IsConnected(const TResultConexion& result) { return result.result >= CDirectConnet_RakNet::eResult_Direct; }

 private:
  CDirectConnet_RakNet& mComponent;
};

}  // namespace qoz::com
