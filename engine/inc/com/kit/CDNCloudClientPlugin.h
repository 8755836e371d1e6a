#pragma once
// Finds the game's cloud servers and reports how loaded they are: downloads the server list from the
// content-delivery service, connects to one listed server after another until one answers, asks it
// for its balance configuration and then reads the "CloudConnCount" rows (one per server: zone,
// maximum players, players, UDP proxy servers and a fifth value, five u32 in network order). The
// rows that pass the filters go to the listener, again every 10 s while connected. A list that
// cannot be had falls back to the configured host and port; servers that refuse or do not answer
// are dropped from the list, and an empty list starts over from the service after 3 s.
//
// States: 0 idle, 1 waiting to fetch the list again, 2 fetching it, 3 waiting for it, 4 list ready,
// 5 waiting after closing a server, 6 choosing a server, 7 connecting, 8 connected, 9 waiting for
// the balance configuration, 10 waiting for the rows, 11 rows reported (refreshing).
#include <vector>

#include "com/kit/CDNConfig.h"
#include "com/kit/CDN_Http.h"
#include "com/kit/CloudClient.h"
#include "com/kit/TDataCDN.h"
#include "qot/net/Net.h"

namespace qoz::com::kit {

struct TCloudConnResult {
  RakNetGUID guid;
  SystemAddress address;
  u32 zone = 0;
  u32 maxPlayers = 1;
  u32 players = 0;
  u32 proxyServers = 0;
  u32 fifth = 0;
};

class CDNCloudClientPlugin;

class ICDNCloudClientListener {
 public:
  virtual ~ICDNCloudClientListener() = default;
  // The rows are valid during the call.
  virtual void OnCloudConnResults(CDNCloudClientPlugin* plugin, const std::vector<TCloudConnResult>& rows) = 0;
};

class CDNCloudClientPlugin : public PluginInterface2 {
 public:
  static constexpr const char* kName = "CDNCloudClientPlugin";
  static constexpr const char* kRowsKey = "CloudConnCount";
  static constexpr u16 kNoPort = 0xFFFF;
  // The most rows one answer may report.
  static constexpr u32 kMaxReportedRows = 1024;

  enum EState : s32 {
    eIdle = 0,
    eRetryWait = 1,
    eFetchList = 2,
    eWaitList = 3,
    eListReady = 4,
    eReconnectWait = 5,
    eChooseServer = 6,
    eConnecting = 7,
    eConnected = 8,
    eWaitBalance = 9,
    eWaitRows = 10,
    eReporting = 11,
  };

  // The plug-in's clock, in milliseconds; tests drive their own.
  using TClock = u64 (*)();

  CDNCloudClientPlugin();
  ~CDNCloudClientPlugin() override;
  const char* GetName() const { return kName; }

  // The list file and the fallback host may hold "$ENVIROMENT$". fallbackPort kNoPort: no fallback.
  // The dynamic-DNS settings are kept with the configuration and not used here.
  void Configure(const char* listFile, const char* fallbackHost, u16 fallbackPort, const CDN_Http::TConfigCDN& cdn,
                 const DynDNS::TConfigDynDNS& dynDns, ICDNCloudClientListener* listener);
  void Start(bool requireFourth, bool acceptFifth);
  void Stop();
  void Reset();

  void OnAttach() override;
  void OnDetach() override;
  void Update() override;
  PluginReceiveResult OnReceive(Packet* packet) override;

  s32 GetState() const { return mState; }
  const RakNetGUID& GetTargetGuid() const { return mTargetGuid; }
  const SystemAddress& GetTargetAddress() const { return mTargetAddress; }
  const TDataCDN& GetServerList() const { return mList; }
  const cloud::TBalanceConfig& GetBalanceConfig() const { return mBalance; }
  CDN_Http* GetCdn() const { return mCdn; }
  CloudClient* GetCloudClient() { return &mCloud; }
  const DynDNS::TConfigDynDNS& GetDynDnsConfig() const { return mDynDns; }
  void SetClock(TClock clock) { mClock = clock; }
  // The rows of a get answer as reported: read, filtered (for the fuzz target and the tests).
  static bool ReadRows(const u8* data, u32 length, bool requireFourth, bool acceptFifth,
                       std::vector<TCloudConnResult>& out);

 private:
  void Enter(s32 state);
  void Arm(qot::TTimeOut& timer);
  bool Expired(qot::TTimeOut& timer);
  void EnsureCdn();
  void Fallback();
  void DropTarget();
  void CloseTarget();
  void RequestRows();
  void HandleResult(CDN_Http::TResultCDN* result);
  void Expand(const char* text, char* out, u32 size) const;

  s32 mState = eIdle;
  u64 mStateTime = 0;
  SystemAddress mTargetAddress;
  RakNetGUID mTargetGuid;
  std::vector<char> mListFile;
  std::vector<char> mFallbackHost;
  u16 mFallbackPort = kNoPort;
  CDN_Http::TConfigCDN mCdnConfig;
  CDN_Http* mCdn = nullptr;
  TDataCDN mList;
  CDN_Http::TQuery* mListQuery = nullptr;
  CloudClient mCloud;
  cloud::TBalanceConfig mBalance;
  bool mRequireFourth = false;
  bool mAcceptFifth = false;
  ICDNCloudClientListener* mListener = nullptr;
  DynDNS::TConfigDynDNS mDynDns;
  TClock mClock = nullptr;
  qot::TTimeOut mRetryWait;
  qot::TTimeOut mAnswerWait;
  qot::TTimeOut mReconnectWait;
  qot::TTimeOut mRefresh;
  qot::TTimeOut mListWait;
  qot::TTimeOut mConnectWait;
};

}  // namespace qoz::com::kit
