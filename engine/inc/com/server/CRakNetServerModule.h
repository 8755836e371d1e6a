#pragma once
// The room-server host: the engine module "RakNetServerModule" holds one server object, which owns a
// kit peer and the server frameworks configured for it (statistics, rooms; the NAT, UDP proxy and
// cloud frameworks as far as they are built; the others are refused by name). It reads two configuration
// trees (the second overrides the first), starts the peer, pumps received packets to the frameworks
// from a 1 ms scheduler process, publishes figures into the statistics row and takes operator
// commands from the process's console.
//
// Addresses: the peer binds 127.0.0.1 unless the configuration names an address index
// ("PrincipalIpIndex" or "SecundaryIpIndex"): only then do the machine's other IPv4 addresses join
// the list, after 127.0.0.1, and a busy port moves the start on to the next of them.
#include "com/AccountParams.h"
#include "com/kit/CDNConfig.h"
#include "com/kit/PacketLogger.h"
#include "com/kit/RakPeer.h"
#include "com/rooms/RoomsContainer.h"
#include "com/server/SampleFramework.h"
#include "qot/dtl/vector.h"
#include "qot/modules/IModule.h"
#include "qot/net/Net.h"
#include "qot/strings/HashString.h"

namespace qoz::sal {
class CConsoleInput;
}

namespace qoz::gut {

class StatisticsServerFramework;
class RoomServerFramework;
class CloudServerFramework;
class UDPProxyCoordinatorFramework;

// An engine module that a multiserver process configures: Configure comes after the module
// interface's own operations.
class IServerModule : public qot::IModule {
 public:
  virtual void Configure(const resLock& config, const resLock& configOverride) = 0;
};

enum TFeature : u32 {
  NAT_TYPE_DETECTION_SERVER = 0,
  NAT_PUNCHTHROUGH_SERVER = 1,
  UDP_PROXY_COORDINATOR = 2,
  UDP_PROXY_SERVER = 3,
  ROOMS_SERVER = 4,
  CLOUD_SERVER = 5,
  STATISTICS_SERVER = 6,
  STATISTICS_CLIENT = 7,
  PUSH_NOTIFICATION_SERVER = 8,
  NAT_TYPE_DETECTION_CLIENT = 9,
  kFeatureCount = 10,
};
// The name of a feature in "Plugings"; null past the table.
const char* GetFeatureName(u32 feature);

class CRakNetServerModule {
 public:
  static constexpr u32 kMaxFrameworks = 10;
  static constexpr u32 kMaxLocalAddresses = 10;
  static constexpr u32 kMaxMailText = 255;
  static constexpr u32 kMaxMailName = 63;
  static constexpr u32 kMaxCommand = 253;
  // What a peer may ask for itself with ID_SET_TIME_OUT.
  static constexpr u32 kMinPeerTimeoutMs = 1000;
  static constexpr u32 kMaxPeerTimeoutMs = 120000;
  // The LAN address a server never binds to, whatever the index says (deployment data).
  static constexpr const char* kNeverBoundAddress = "192.168.1.250";

  struct EMailDestinos {
    char name[64] = {};
    char address[256] = {};
  };
  struct TDynDns_CDN {
    qot::HashStringNS cdnFile;
    qot::HashStringNS dnsName;
    u16 port = 0xFFFF;
  };
  struct TGames {
    qot::HashStringNS Name;
    dtl::vector<com::kit::TQuickMatchRange> Ranges;
    bool AutoCalculateQuickMatchFilter = false;
    bool BeforeTrysGoIntoAny = false;
    s32 Value = 0;
    s32 Porcentaje = 0;
    s32 Trys = 0;
  };
  struct TMailSettings {
    char host[256] = {};
    char user[256] = {};
    // A secret: never logged.
    char password[256] = {};
    char origen[256] = {};
    dtl::vector<EMailDestinos> destinos;
  };
  enum EState : u32 { kNotStarted = 0, kRunning = 1, kFailed = 2 };

  CRakNetServerModule();
  ~CRakNetServerModule();
  CRakNetServerModule(const CRakNetServerModule&) = delete;
  CRakNetServerModule& operator=(const CRakNetServerModule&) = delete;

  void Configure(qot::IModule* module, const resLock& config, const resLock& configOverride);
  void ReadConfig(const resLock& tree);
  // Always 1; the state says whether the peer started.
  s32 Start();
  void Update(u32 ms = 1);
  // When the last update took no packet: waits for one to come, at most ms (what the server run
  // does in place of a fixed short sleep, so an idle server costs next to nothing while a packet
  // still wakes it at once). Answers whether it waited.
  bool WaitForTraffic(u32 ms);
  void ExecuteCommand(const char* text, bool broadcast);
  void PublishRevisionInfo();
  void Stop();

  // The addresses Start chooses from, as text (the machine's, or those a test lays out).
  u32 GetLocalAddressCount() const { return mAddressCount; }
  const char* GetLocalAddress(u32 index) const { return index < mAddressCount ? mAddresses[index] : ""; }
  // The console the host reads (standard input unless a test gives another descriptor); -1: none.
  void SetConsoleFd(int fd);

  // ---- the configuration and the state, as the frameworks read them ----
  TMailSettings mMail;
  dtl::vector<char> mIpFilter;
  u16 mMaxForwardingEntries = 65535;
  qot::IModule* mModule = nullptr;
  u32 mMaxMsgPorVuelta = 30;
  u32 mLogLevel = 0;
  u32 mLogMsgsLevel = 0;
  bool mLogMsgsPingPong = false;
  u16 mPort = 4300;
  bool mEncripterMsgs = true;
  bool mHaveCheckSumMsg = true;
  u16 mPrincipalIpIndex = 0;
  u16 mSecundaryIpIndex = 1;
  u16 mPortP2 = 4301;
  u16 mPortP3 = 4302;
  u16 mAllowedIncomingConnections = 1024;
  u16 mAllowedOutgoingConnections = 64;
  u16 mAllowedProxyServersConnections = 32;
  u32 mRaknetThreadSleepTimer = 0;
  u32 mTimeOutConnections = 10000;
  u32 mTimeOutConnectionsNoThread = 15000;
  u32 mTimeOutConnectionsNoThreadVersion1_6 = 30000;
  bool mTimeOutConnectionsNoThreadActivedByDefault = false;
  s32 mMaxMsgSize = -1;
  u16 mTimeoutBackGround = 5000;
  qot::TTimeOut mAveragePingTimeOut;
  EState mState = kNotStarted;
  com::kit::DynDNS::TConfigDynDNS mDynDns;
  com::kit::CDN_Http::TConfigCDN mCdn;
  // Made at start with the configuration above; its results go to every framework's OnCDNResult.
  com::kit::CDN_Http* mCdnClient = nullptr;
  dtl::vector<TDynDns_CDN> mCdnDynDns;
  s32 mNumVecesLanzado = 0;
  com::kit::RakPeer* mPeer = nullptr;
  com::kit::PacketLogger mPacketLogger;
  SampleFramework* mFrameworks[kMaxFrameworks] = {};
  UDPProxyCoordinatorFramework* mUdpProxyCoordinator = nullptr;
  CloudServerFramework* mCloudServer = nullptr;
  // "CloudSecretFile": the file holding the cloud servers' mesh secret (only its owner may read it).
  dtl::string mCloudSecretFile;
  // "ProxyCoordinatorSecretFile": the same for the proxy servers' logins into coordinators.
  dtl::string mProxySecretFile;
  // "NatTypeDetectionServers": the detection servers the detection client asks in turn (at most 5,
  // port 4600 unless given); deployment data, five loopback addresses unless configured.
  dtl::vector<com::kit::SystemAddress> mNatDetectionServers;
  RoomServerFramework* mRoomServer = nullptr;
  StatisticsServerFramework* mStatisticsServer = nullptr;
  u32 mFrameworkCount = 0;
  dtl::vector<u32> mFeatures;
  dtl::vector<TGames> mGames;
  u32 mZone = 0;
  u32 mInstance = 0;
  bool mShutdownRequested = false;
  com::TAccountParams mDataBase;
  u32 mMaxMembersPerParty = 4;
  s32 mUpdateProcess = -1;
  // Whether the configuration named an address index (then the machine's addresses may be used).
  bool mAddressIndexConfigured = false;
  // Set by the console commands "0" to "5" and "SHOWMSGS".
  u32 mTraceLevel = 0;
  u32 mMessageDisplayLevel = 0;
  // What a requested shutdown was last said to wait for.
  char mShutdownWait[192] = {};
  // Packets taken by the last update.
  u32 mLastPacketCount = 0;
  // A connection that no framework knows (a logged-in player, a proxy server, a server of the mesh)
  // within this is closed: what nobody logged in holds expires ("LoginTimeOut", ms; 0: never).
  u32 mLoginTimeOut = kDefaultLoginTimeOutMs;
  // The most connections one address may hold ("AllowedConnectionsPerAddress"; 0: no limit).
  u16 mAllowedConnectionsPerAddress = kDefaultConnectionsPerAddress;
  static constexpr u32 kDefaultLoginTimeOutMs = 10000;
  static constexpr u16 kDefaultConnectionsPerAddress = 64;
  // Connections not yet known to a framework, by GUID, with when they came; and the known ones by
  // kind: players and proxy servers count against their own places.
  struct TArrival {
    u64 guid = 0;
    u64 since = 0;
  };
  dtl::vector<TArrival> mArrivals;
  dtl::vector<u64> mPlayers;
  dtl::vector<u64> mProxies;
  u64 mNextArrivalCheck = 0;

 private:
  void OnConsoleCommand(const char* text);
  void ReadLocalAddresses();
  void PumpConsole();
  bool ApplySetTimeOut(com::kit::Packet* packet);
  // Arrivals and leavings; the periodic look at connections nobody logged in.
  void TrackConnection(const com::kit::Packet* packet);
  // SHOWMSGS: each packet taken, its message and sender (from level 2 its first bytes too).
  void ShowMessage(const com::kit::Packet* packet) const;
  // Whether the host or a framework takes text; the console's answer to one nobody takes.
  bool IsKnownCommand(const char* text) const;
  void ListCommands(const char* text) const;
  void CheckArrivals();
  // 1 a logged-in player, 2 a proxy server, 3 a server of the mesh; 0 unknown.
  int KindOf(const com::kit::RakNetGUID& guid) const;
  void SetStatisticsInt(const char* column, s64 value);
  void SetStatisticsString(const char* column, const char* value);

  char mAddresses[kMaxLocalAddresses][16] = {};
  u32 mAddressCount = 0;
  bool mListening = false;
  bool mLoggerAttached = false;
  int mConsoleFd = 0;
  sal::CConsoleInput* mConsole = nullptr;
};

// The engine module "RakNetServerModule".
IServerModule* GetRakNetServerModule();
// The server object of the module while it is loaded; null otherwise.
CRakNetServerModule* GetRakNetServer();

}  // namespace qoz::gut
