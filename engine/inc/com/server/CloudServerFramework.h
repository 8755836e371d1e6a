#pragma once
// The cloud server framework of the room-server host (feature "CLOUD_SERVER"). The servers of a
// deployment find each other through a server directory kept on the content-delivery service,
// connect, prove to each other that they hold the mesh secret (two-way authentication), form a fully
// connected mesh that elects one leader, and share every server's connection counts as
// "CloudConnCount" rows of the kit's cloud plug-ins. The leader writes the directory and keeps the
// deployment's dynamic-DNS names on its address. The framework also switches on the cloud server
// plug-in's balancing answer for game clients, and publishes its figures into the statistics row.
//
// The mesh secret is the server's own: the file named by the host's "CloudSecretFile" (below the save
// folder unless absolute), which only
// its owner may read, holding at least kMinSecretBytes. Without it the host does not start the
// framework when it would look for other servers (a directory file is configured): a secret that
// game clients could read would let anyone lead the mesh and rewrite the directory and the names.
//
// Leader-protocol messages (151, 152, 153) are taken only from a system that passed the
// authentication, since they can make this server give up its leadership.
#include <string>
#include <vector>

#include "com/kit/CDNConfig.h"
#include "com/kit/CloudClient.h"
#include "com/kit/CloudServer.h"
#include "com/kit/ConnectionGraph2.h"
#include "com/kit/FullyConnectedMesh2.h"
#include "com/kit/TDataCDN.h"
#include "com/kit/TwoWayAuthentication.h"
#include "com/server/SampleFramework.h"
#include "qot/TDateTime.h"

namespace qoz::gut {

// Refuses a "CloudConnCount" post from any client but the server itself.
class CloudConnCountFilter : public com::kit::CloudServerQueryFilter {
 public:
  bool OnPostRequest(com::kit::RakNetGUID clientGuid, com::kit::SystemAddress clientAddress,
                     const com::kit::CloudKey& key, u32 dataLength, const u8* data) override;
  com::kit::RakNetGUID mOwnGuid;
};

class CloudServerFramework : public SampleFramework,
                             public com::kit::IMeshParticipantsListener,
                             public com::kit::IConnectionGraphListener {
 public:
  static constexpr const char* kConfigFile = "CloudServer.cfg";
  static constexpr const char* kCountKey = "CloudConnCount";
  // The identifier the mesh secret is registered under (22 characters, the same in every server).
  static constexpr const char* kPasswordIdentifier = "QuillbrawlerCloudMesh1";
  static constexpr u32 kMinSecretBytes = 16;
  static constexpr u32 kMaxSecretBytes = 1024;
  static constexpr u32 kCountBytes = 20;
  static constexpr u32 kMaxDirectoryBytes = 65000;
  static constexpr u32 kMaxOwnIpChars = 63;
  static constexpr u32 kMaxKnownServers = 256;

  struct TExternalServers {
    com::kit::RakNetGUID guid;
    com::kit::SystemAddress address;
    u32 connectionRetries = 0;
    u32 authenticationRetries = 0;
  };
  struct TInfoDynDNS {
    com::kit::DynDNS* client = nullptr;
    bool inProgress = false;
    bool needsUpdate = false;
    bool forced = false;
    char name[257] = {};
    u64 retryStart = 0;
  };
  struct TAddressAndGuid {
    com::kit::SystemAddress address;
    com::kit::RakNetGUID guid;
  };
  // A time-out on the framework's clock: expired once more than its duration passed and it was
  // checked at least its minimum number of times.
  struct TTimer {
    u64 start = 0;
    u32 duration = 0;
    u32 checks = 0;
    u32 minChecks = 1;
  };

  CloudServerFramework();
  ~CloudServerFramework() override;

  const char* QueryName() override { return "CloudServer"; }
  const char* QueryRequirements() override { return "None."; }
  const char* QueryFunction() override {
    return "Single instance cloud server that maintains connection counts\nUseful as a directory server to find other "
           "client instances.";
  }
  void Init(com::kit::RakPeer* peer, CRakNetServerModule* host) override;
  void ProcessPacket(com::kit::RakPeer* peer, com::kit::Packet* packet) override;
  void Shutdown(com::kit::RakPeer* peer) override;
  void Update(com::kit::RakPeer* peer) override;
  void ProcessCommand(const char* text) override;
  const char* ConsoleCommands() const override { return "leader join lock unlock"; }
  void OnCDNResult(com::kit::CDN_Http* cdn, com::kit::CDN_Http::TResultCDN* result) override;

  void OnNewRemoteParticipants(
      const std::vector<std::pair<com::kit::RakNetGUID, com::kit::SystemAddress>>& found) override;
  void OnLostSystem(const com::kit::SystemAddress& address) override;

  // Whether the cloud server plug-in answers game clients' balancing requests.
  bool Ready() const;
  void PublishCounts(com::kit::RakPeer* peer);

  // The secret of the file (a relative name is below the save folder): false, with why, when the file
  // is missing, may be read or written by others, is shorter than kMinSecretBytes (after a final line
  // end) or longer than kMaxSecretBytes.
  static bool ReadSecretFile(const char* path, std::string& secret, std::string& why);
  // A leader-protocol message (151: one value, 152: two, 153: none), read whole: false for another id,
  // or when the values are not all there.
  static bool ReadLeaderMessage(const u8* data, u32 length, u8& id, u32 (&values)[2], u32& count);
  // A counts row: exactly kCountBytes, five u32 (zone, maximum players, players, proxies, locked).
  static bool ReadCounts(const u8* data, u32 length, u32 (&values)[5]);
  // Reads "CloudServer.cfg" when its stamp changed.
  void LoadConfig();
  // An own-IP answer: a dotted IPv4 text of at most kMaxOwnIpChars, taken whole or not at all.
  static bool IsOwnIpText(const u8* data, u32 length);

  // The framework's clock (the engine's unless a test sets one).
  using TClock = u64 (*)(void* context);
  void SetClock(TClock clock, void* context) {
    mClock = clock;
    mClockContext = context;
  }

  // ---- state, as the tests and the statistics read it ----
  u32 mState = 1;
  bool mLeader = false;
  u32 mZone = 0;
  u32 mMaxPlayers = 0;
  u32 mPlayers = 0;
  u32 mProxies = 0;
  u32 mLocked = 0;
  std::vector<com::kit::SystemAddress> mPending;
  com::kit::SystemAddress mCandidate;
  com::kit::SystemAddress mOwnAddressSeen;
  std::vector<com::kit::SystemAddress> mCandidates;
  std::vector<TExternalServers> mKnownServers;
  std::vector<TAddressAndGuid> mAsked;
  com::kit::TDataCDN mDirectory;
  com::kit::TDataCDN mReadDirectory;
  char mOwnIp[kMaxOwnIpChars + 1] = {};
  com::kit::SystemAddress mOwnAddress;
  u64 mLeaderTime = 0;
  com::kit::CDN_Http::TQuery* mReadRequest = nullptr;
  com::kit::CDN_Http::TQuery* mWriteRequest = nullptr;
  std::vector<com::kit::CDN_Http::TQuery*> mWrites;
  com::kit::CDN_Http::TQuery* mIpRequest = nullptr;
  u64 mWriteDate = 0;
  bool mQueryPending = false;
  bool mWriteRequested = false;
  bool mWriteAwaitsCounts = false;
  bool mLeaderCommand = false;
  bool mDeleteOldRead = true;
  bool mBalancingPending = false;
  bool mOwnAddressGiven = false;
  com::kit::SystemAddress mOtherLeader;
  u32 mContactState = 0;
  u32 mSentKnownCount = 0;
  u32 mMissingCount = 0;
  std::vector<TInfoDynDNS> mDynDns;
  std::vector<com::kit::RakNetGUID> mAuthenticated;
  qot::TDateTime mConfigStamp;
  bool mHaveConfigStamp = false;
  // Balancing settings of "CloudServer.cfg".
  u64 mMinFill = 128;
  u32 mServersPerZone = 3;
  u32 mPingsPerServer = 10;
  u32 mGetTimeout = 30000;

  TTimer mBalancingDelay, mCountPoll, mReadPeriod, mReadLimit, mState4Limit, mState7Limit, mState8Limit, mState11Limit,
      mLeaderlessLimit, mRetryWait, mWriteDelay, mLeaderWritePeriod, mDnsCheck, mCountRefresh, mContactTimeOut;

  com::kit::CloudServer* GetCloudServer() const { return mCloudServer; }
  com::kit::CloudClient* GetCloudClient() const { return mCloudClient; }
  com::kit::FullyConnectedMesh2* GetMesh() const { return mMesh; }
  com::kit::TwoWayAuthentication* GetAuthentication() const { return mAuthentication; }
  bool UsesDirectory() const { return mMesh != nullptr; }
  const std::string& GetSecret() const { return mSecret; }

  // The running steps' parts, for the tests.
  void Reset();
  void PostCounts();
  void RequestWrite();
  void UpdateAllDns();
  void StartAuthentication(const com::kit::SystemAddress& address, const com::kit::RakNetGUID& guid);
  void Arm(TTimer& timer, u32 ms, u32 minChecks = 1);
  void Restart(TTimer& timer);
  bool Expired(TTimer& timer);
  u64 Now() const { return mClock(mClockContext); }

  // A server of the mesh that proved the secret: it has its place, as a logged-in player has.
  bool IsMeshMember(const com::kit::RakNetGUID& guid) const { return IsAuthenticated(guid); }

 private:
  bool IsPending(const com::kit::SystemAddress& address) const;
  bool IsKnown(const com::kit::SystemAddress& address) const;
  bool IsCandidate(const com::kit::SystemAddress& address) const;
  bool IsAuthenticated(const com::kit::RakNetGUID& guid) const;
  void RemovePending(const com::kit::SystemAddress& address);
  void RemoveCandidate(const com::kit::SystemAddress& address);
  void RemoveKnown(const com::kit::SystemAddress& address);
  void Forget(const com::kit::RakNetGUID& guid);
  void JoinMesh(com::kit::Packet* packet);
  void Challenge(const com::kit::RakNetGUID& guid);
  void ConnectTo(const com::kit::SystemAddress& address);
  void ReadDirectory();
  void StartOwnIp();
  void RunningSteps();
  void KnownServersUpkeep();
  void LeaderContact();
  void DynDnsUpkeep();
  void OnGetResponse(com::kit::Packet* packet);
  void WriteDirectory(const com::kit::SystemAddress& from, const std::vector<com::kit::SystemAddress>& addresses);
  void OnLeaderMessage(com::kit::Packet* packet);
  void SendLeader(u8 id, const com::kit::RakNetGUID& target, const u32* values, u32 count);
  void ClearDynDnsFlags();
  void SetColumn(const char* name, s64 value);
  void SetOwnIpFromPeer();
  void SetLeader(bool leader, const com::kit::RakNetGUID& host);
  void ReportCounts(const com::kit::CloudQueryResult& result);
  bool SameServers(const std::vector<com::kit::SystemAddress>& addresses) const;
  u16 OwnPort() const;
  void ExpandedFile(u32 entry, char* out, u32 capacity) const;

  com::kit::CloudServer* mCloudServer = nullptr;
  com::kit::CloudClient* mCloudClient = nullptr;
  com::kit::ConnectionGraph2* mGraph = nullptr;
  com::kit::TwoWayAuthentication* mAuthentication = nullptr;
  com::kit::FullyConnectedMesh2* mMesh = nullptr;
  CloudConnCountFilter* mFilter = nullptr;
  com::kit::DynDNS* mResolver = nullptr;
  std::string mSecret;
  std::string mLastCounts;
  com::kit::RakNetGUID mLastHost;
  TClock mClock;
  void* mClockContext = nullptr;
};

}  // namespace qoz::gut
