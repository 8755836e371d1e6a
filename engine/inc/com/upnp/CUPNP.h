#pragma once
// UPnP port mapping: finds the Internet gateway device of the local network with SSDP searches,
// reads its description, asks its WAN connection services for their status, takes the first one
// that is connected, and maps, renews and deletes UDP ports on it with SOAP actions. Everything
// runs in HTTP connection callbacks and time-out tasks on the main thread.
//
// It lives with the session modules because it reads and writes XML resources, which the resource
// module provides after the runtime.
#include "com/upnp/UPnPText.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/map.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/net/Net.h"
#include "qot/net/http/qotNetConnectionHttp.h"
#include "qot/strings/HashString.h"
#include "sal/connection.h"

namespace qoz::qot {

class CUPNP;
class CUPNPPort;

// Bounds on what devices of the local network can make this side do. The search address is where
// the SSDP searches go (tests point it at a responder of their own).
struct TUPNPSettings {
  dtl::string mSearchUrl = "http://239.255.255.250:1900/";
  // Descriptions fetched and WAN services asked per search.
  u32 mMaxLocations = 8;
  u32 mMaxServices = 8;
  // AddPortMapping requests one port may send before it counts as refused.
  u32 mMaxAttemptsPerPort = 8;
  // Bytes a description or a SOAP reply may take.
  u32 mMaxReplyBytes = 64 * 1024;
};

// The gateway record, copied into every port.
struct TUrl {
  dtl::string mControlUrl;
  dtl::string mServiceType;
  dtl::vector<HashStringNS> mLocalAddresses;
  dtl::string mNetworkName = "Invalid";
  s32 mNetworkValue = -1;
  u8 mLeaseValue = 1;
  u8 mLeaseKnown = 0;

  void Clear();
  bool IsKnown() const { return !mControlUrl.empty() && !mServiceType.empty() && !mLocalAddresses.empty(); }
  // Same service type, control URL and network name.
  bool SameGateway(const TUrl& other) const;
};

struct TUPNPNetwork {
  dtl::string mName = "Invalid";
  s32 mValue = -1;
  u8 mLeaseValue = 1;
  u8 mLeaseKnown = 0;
};

enum EUPNPPortResult : s32 {
  eUPNPPort_Confirmed = 0,
  eUPNPPort_Deleted = 1,
  eUPNPPort_Refused = 2,
  eUPNPPort_DeleteFailed = 3,
  eUPNPPort_RenewalDue = 4,
  eUPNPPort_NoAnswer = 5,
};

class CUPNPPort : public dtl::CRefCount {
 public:
  using TResultDelegate = dtl::delegate<void(CUPNPPort*, s32, s32)>;
  static constexpr u32 kLeaseMs = 2700000;

  ~CUPNPPort() override;

  void SendAddPortMapping(u8 leaseValue, u16 addressIndex);
  void SendDeletePortMapping();
  void SendGetSpecificPortMappingEntry();
  // The local address at the port's index, "" when the index is past the list.
  const char* GetLocalAddress() const;

  u16 mInternalPort = 0;
  u16 mExternalPort = 0;
  TUrl mGateway;
  u16 mAddressIndex = 0;
  u32 mLease = kLeaseMs;
  u8 mLeaseFlag = 0;
  qotNetConnectionHttp mConnection;
  TResultDelegate mResult;
  qotNetInt64 mRefreshTask;
  u16 mTrace = 0;
  u32 mAttempts = 0;
  u32 mMaxReplyBytes = 64 * 1024;

 private:
  void Send(const char* action, s32 timeOut);
  void OnHttpResult(qotNetConnectionHttp& connection, qotNetConnectionHttp::EResult result, qotHttpResult* http,
                    void* user);
  void OnResponse(const char* action, qotHttpResult* http);
  void OnRefresh(qotNetInt64 id);
  void Report(s32 result, s32 value);
};

class qotNetUPNPPort {
 public:
  qotNetUPNPPort() = default;
  explicit qotNetUPNPPort(CUPNPPort* port) : mPort(port) {}
  bool IsValid() const { return mPort.get() != nullptr; }
  CUPNPPort* Get() const { return mPort.get(); }
  CUPNPPort* operator->() const { return mPort.get(); }
  bool operator==(const qotNetUPNPPort& other) const { return mPort.get() == other.mPort.get(); }

 private:
  dtl::CRefPtr<CUPNPPort> mPort;
};

class CUPNP : public sal::IConnectionListener {
 public:
  enum EResult : s32 { eResult_Finished = 0, eResult_Progress = 1 };
  using TListener = dtl::delegate<void(CUPNP*, EResult, float)>;

  struct TIGDdata_service {
    char mControlUrl[128] = {};
    char mServiceType[128] = {};
    TUrl mUrl;
    qotNetConnectionHttp mConnection;
    u8 mDone = 0;
  };
  struct TIGDdata {
    char mUrlBase[128] = {};
    dtl::vector<TIGDdata_service> mServices;
    u8 mDescriptionDone = 0;
    u32 mId = 0;
    // The description's own address: control points must be on its host.
    TUPnPUrl mLocation;
  };

  static constexpr const char* kSearchTargets[4] = {
      "urn:schemas-upnp-org:device:InternetGatewayDevice:1", "urn:schemas-upnp-org:service:WANPPPConnection:1",
      "urn:schemas-upnp-org:service:WANIPConnection:1", "upnp:rootdevice"};
  static constexpr s32 kDiscoveryMs = 10000;

  static CUPNP* GetInstance();
  static void DestroyInstance();

  CUPNP();
  ~CUPNP() override;
  CUPNP(const CUPNP&) = delete;
  CUPNP& operator=(const CUPNP&) = delete;

  bool Init();
  void SetSettings(const TUPNPSettings& settings) { mSettings = settings; }
  const TUPNPSettings& GetSettings() const { return mSettings; }
  void AddListener(const TListener& listener);
  void RemoveListener(const TListener& listener);
  void SetTraceLevel(u16 level);
  void Discover();
  void OpenPorts(const dtl::vector<u16>& ports);
  void ClosePorts();
  u16 GetExternalPort(u16 internalPort) const;
  void SetNetworkValue(s32 value);
  s32 GetNetworkValue() const;
  s32 OnKey(s32 code);
  // The connection-type handler.
  void OnConnectionType(s32 type);
  void OnConnectionChanged(EConnectionType type) override { OnConnectionType(s32(type)); }

  void CheckNetwork();
  void Reset();

  // Read by the multiplayer developer screen and the tests.
  const TUrl& GetGateway() const { return mGateway; }
  bool IsDiscovering() const { return mDiscovering != 0; }
  u16 GetAddressIndex() const { return mAddressIndex; }
  const dtl::vector<qotNetUPNPPort>& GetOpenPorts() const { return mOpen; }
  const dtl::vector<qotNetUPNPPort>& GetOpeningPorts() const { return mOpening; }
  const dtl::vector<qotNetUPNPPort>& GetClosingPorts() const { return mClosing; }
  const dtl::vector<qotNetUPNPPort>& GetStalePorts() const { return mStale; }
  const dtl::vector<qotNetUPNPPort>& GetRequestedPorts() const { return mRequested; }

 private:
  bool OnWifi() const;
  void UpdateNetworkRecord();
  void ReleaseSearch();
  void FetchDescriptions();
  void ParseDescription(u32 id, const res::CEditResRef& tree);
  void RequestStatusInfo(u32 id);
  void ChooseGateway(const TUrl& url);
  void FinishDiscovery();
  bool AllDone() const;
  TIGDdata* FindEntry(u32 id);
  void StartOpening();
  void ClearPending();
  void Report(EResult result, float fraction);
  void CloseStale();
  void Remove(dtl::vector<qotNetUPNPPort>& list, CUPNPPort* port);
  bool Contains(const dtl::vector<qotNetUPNPPort>& list, CUPNPPort* port) const;
  qotNetUPNPPort MakePort(u16 number);
  // AddPortMapping once more, unless the port has used its attempts: then it is refused for good.
  bool Resend(CUPNPPort* port, u8 leaseValue, u16 addressIndex);
  void GiveUp(CUPNPPort* port);

  void OnSearchResult(qotNetConnectionHttp& c, qotNetConnectionHttp::EResult r, qotHttpResult* http, void* user);
  void OnDescriptionResult(qotNetConnectionHttp& c, qotNetConnectionHttp::EResult r, qotHttpResult* http, void* user);
  void OnStatusInfoResult(qotNetConnectionHttp& c, qotNetConnectionHttp::EResult r, qotHttpResult* http, void* user);
  void OnPortResult(CUPNPPort* port, s32 result, s32 value);
  void OnDiscoveryTimeOut(qotNetInt64 id);

  TUrl mGateway;
  TUPNPNetwork mNetwork;
  dtl::vector<qotNetUPNPPort> mRequested;
  dtl::vector<qotNetUPNPPort> mOpening;
  dtl::vector<qotNetUPNPPort> mClosing;
  dtl::vector<qotNetUPNPPort> mStale;
  dtl::vector<qotNetUPNPPort> mOpen;
  dtl::vector<TListener> mListeners;
  dtl::vector<qotNetConnectionHttp> mConnections;
  dtl::map<dtl::string, dtl::vector<dtl::string>> mLocations;
  dtl::map<dtl::string, TIGDdata> mGateways;
  u8 mDiscovering = 0;
  u16 mTotal = 0;
  float mProgressBase = 0;
  float mProgressWeight = 0;
  qotNetInt64 mDiscoveryTask;
  u16 mAddressIndex = 0xFFFF;
  u16 mTrace = 0;
  u32 mNextId = 0;
  u32 mServicesTaken = 0;
  bool mListening = false;
  TUPNPSettings mSettings;
};

}  // namespace qoz::qot
