#include "com/server/CRakNetServerModule.h"

#include <cstdio>
#include <cstdlib>

#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakNetEnvironment.h"
#include "com/server/CloudServerFramework.h"
#include "com/server/RoomServerFramework.h"
#include "com/server/ServerLog.h"
#include "com/server/StatisticsServerFramework.h"
#include "com/server/UDPProxyFrameworks.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/CCommandLine.h"
#include "qot/sched/CScheduler.h"
#include "res/EType.h"
#include "sal/clock.h"
#include "sal/console_input.h"
#include "sal/crt.h"
#include "sal/net/interfaces.h"
#include "sal/platform.h"
#include "sal/ports.h"

namespace qoz::gut {
namespace {

using com::kit::RakPeer;

template <class T, class... Args>
T* Create(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

constexpr const char* kFeatureNames[kFeatureCount] = {"NAT_TYPE_DETECTION_SERVER",
                                                      "NAT_PUNCHTHROUGH_SERVER",
                                                      "UDP_PROXY_COORDINATOR",
                                                      "UDP_PROXY_SERVER",
                                                      "ROOMS_SERVER",
                                                      "CLOUD_SERVER",
                                                      "STATISTICS_SERVER",
                                                      "STATISTICS_CLIENT",
                                                      "PUSH_NOTIFICATION_SERVER",
                                                      "NAT_TYPE_DETECTION_CLIENT"};
// The frameworks' names, for what this build cannot make.
constexpr const char* kFrameworkNames[kFeatureCount] = {"NatTypeDetectionServer",
                                                        "NatPunchthroughServerFramework",
                                                        "UDPProxyCoordinator",
                                                        "UDPProxyServer",
                                                        "RoomServer",
                                                        "CloudServer",
                                                        "Statistics_Server",
                                                        nullptr,
                                                        nullptr,
                                                        "NatTypeDetectionServer"};
// Frameworks are made in this order, whatever the order of the configuration's list.
constexpr u32 kCreationOrder[] = {STATISTICS_SERVER,
                                  NAT_TYPE_DETECTION_SERVER,
                                  NAT_TYPE_DETECTION_CLIENT,
                                  NAT_PUNCHTHROUGH_SERVER,
                                  UDP_PROXY_COORDINATOR,
                                  UDP_PROXY_SERVER,
                                  ROOMS_SERVER,
                                  CLOUD_SERVER};

// At most capacity - 1 characters of the text.
void CopyCut(char* out, u32 capacity, const char* text, u32 max) {
  if (!text) text = "";
  u32 n = sal::StrLen(text);
  if (n > max) n = max;
  if (n > capacity - 1) n = capacity - 1;
  for (u32 i = 0; i < n; ++i) out[i] = text[i];
  out[n] = '\0';
}

u16 Low16(u32 value) { return u16(value & 0xFFFF); }

bool StartsWithNoCase(const char* text, const char* prefix) {
  return sal::StrICmp(text, prefix, s32(sal::StrLen(prefix))) == 0;
}

class CRakNetServerEngineModule final : public IServerModule {
 public:
  const char* GetName() override { return "RakNetServerModule"; }
  int Init() override {
    if (!mServer) mServer = Create<CRakNetServerModule>();
    return 0;
  }
  int Shutdown() override {
    if (mServer) {
      mServer->Stop();
      cfg::DestroyObject(0, mServer);
      mServer = nullptr;
    }
    return 0;
  }
  void Configure(const resLock& config, const resLock& configOverride) override {
    if (mServer) mServer->Configure(this, config, configOverride);
  }
  CRakNetServerModule* mServer = nullptr;
};

CRakNetServerEngineModule& EngineModule() {
  static CRakNetServerEngineModule sModule;
  return sModule;
}

}  // namespace

const char* GetFeatureName(u32 feature) { return feature < kFeatureCount ? kFeatureNames[feature] : nullptr; }

IServerModule* GetRakNetServerModule() { return &EngineModule(); }
CRakNetServerModule* GetRakNetServer() { return EngineModule().mServer; }

CRakNetServerModule::CRakNetServerModule() {
  mIpFilter.push_back('\0');
  for (u32 i = 1; i <= 5; ++i) mNatDetectionServers.push_back(com::kit::SystemAddress(0x7F000000u | i, 4600));
}

CRakNetServerModule::~CRakNetServerModule() { Stop(); }

void CRakNetServerModule::SetConsoleFd(int fd) {
  if (mConsole) {
    cfg::DestroyObject(0, mConsole);
    mConsole = nullptr;
  }
  mConsoleFd = fd;
}

void CRakNetServerModule::Configure(qot::IModule* module, const resLock& config, const resLock& configOverride) {
  // One host serves one peer: a second entry of the server list would start another over the running
  // one, leaving that peer bound and its frameworks pumped by nobody.
  if (mPeer) {
    ServerErrorf("RakNetServerModule: already running; a second configuration is ignored\n");
    return;
  }
  mModule = module;
  int count = 0;
  const char* const* args = nullptr;
  sal::GetCommandLine(count, args);
  qot::CCommandLine line;
  line.Set(count, args);
  if (line.HasOption("NumVecesLanzado")) line.GetOptionInt("NumVecesLanzado", &mNumVecesLanzado, 0);
  ReadConfig(config);
  ReadConfig(configOverride);
  // Two servers of one machine (two tests, a test beside a developer's server) each take their own.
  mPort = u16(sal::OverridePort(sal::kRoomServerPortVariable, mPort));
  mAveragePingTimeOut.Start(30000, 1);
  mMaxForwardingEntries = 65535;
  mZone = 0;
  mInstance = 0;
  Start();
}

void CRakNetServerModule::ReadConfig(const resLock& tree) {
  auto readU32 = [&](const char* key, u32& field) { field = tree.DictFind(key).AsUInt(field); };
  auto readU16 = [&](const char* key, u16& field) { field = Low16(tree.DictFind(key).AsUInt(field)); };
  auto readBool = [&](const char* key, bool& field) { field = tree.DictFind(key).AsUInt(field ? 1 : 0) != 0; };
  readU32("MaxMsgPorVuelta", mMaxMsgPorVuelta);
  readU32("LogLevel", mLogLevel);
  readU32("LogMsgsLevel", mLogMsgsLevel);
  readBool("EncripterMsgs", mEncripterMsgs);
  readBool("HaveCheckSumMsg", mHaveCheckSumMsg);
  readBool("LogMsgsPingPong", mLogMsgsPingPong);
  const char* environmentKey = com::kit::RakNetEnvironment::IsLocal() ? "local" : "live_int_int";
  auto readIndex = [&](const char* key, u16& field) {
    const resLock cell = tree.DictFind(key);
    if (!cell.IsValid()) return;
    mAddressIndexConfigured = true;
    field = u16(cell.DictFind(environmentKey).AsInt(s32(field)));
  };
  readIndex("PrincipalIpIndex", mPrincipalIpIndex);
  readU32("MaxMembersPerParty", mMaxMembersPerParty);
  readIndex("SecundaryIpIndex", mSecundaryIpIndex);
  const resLock database = tree.DictFind("DataBase_Local");
  if (database.IsValid()) com::ReadAccountParams(database, mDataBase);
  readU16("Port", mPort);
  readU16("PortP2", mPortP2);
  readU16("PortP3", mPortP3);
  readU16("TimeoutBackGround", mTimeoutBackGround);
  readU16("AllowedIncomingConnections", mAllowedIncomingConnections);
  readU16("AllowedOutgoingConnections", mAllowedOutgoingConnections);
  readU16("AllowedProxyServersConnections", mAllowedProxyServersConnections);
  readU16("AllowedConnectionsPerAddress", mAllowedConnectionsPerAddress);
  readU32("LoginTimeOut", mLoginTimeOut);
  readU32("RaknetThreadSleepTimer", mRaknetThreadSleepTimer);
  readU32("TimeOutConnections", mTimeOutConnections);
  readU32("TimeOutConnectionsNoThread", mTimeOutConnectionsNoThread);
  readU32("TimeOutConnectionsNoThreadVersion1_6", mTimeOutConnectionsNoThreadVersion1_6);
  mMaxMsgSize = s32(tree.DictFind("MaxMsgSize").AsUInt(u32(mMaxMsgSize)));
  readBool("TimeOutConnectionsNoThreadActivedByDefault", mTimeOutConnectionsNoThreadActivedByDefault);

  const resLock plugins = tree.DictFind("Plugings");
  if (plugins.GetType() == res::TYPE_ARRAY) {
    for (u32 i = 0; i < plugins.GetSize(); ++i) {
      const qot::HashStringNS name = plugins.Item(i).AsId(qot::HashStringNS());
      for (u32 f = 0; f < kFeatureCount; ++f)
        if (name == qot::HashStringNS(kFeatureNames[f])) mFeatures.push_back(f);
    }
  }
  const resLock filter = tree.DictFind("IpFilter");
  if (filter.IsValid()) {
    const char* text = filter.AsString("");
    mIpFilter.clear();
    for (u32 i = 0; text[i] && i < 64; ++i) mIpFilter.push_back(text[i]);
    mIpFilter.push_back('\0');
  }
  const resLock cdn = tree.DictFind("CDN");
  if (cdn.IsValid()) mCdn.Load(cdn.DictFind("Config"));
  const resLock secret = tree.DictFind("CloudSecretFile");
  if (secret.IsValid()) {
    const char* path = secret.AsString("");
    mCloudSecretFile = dtl::string(path, sal::StrLen(path) < 1023 ? sal::StrLen(path) : 1023);
  }
  const resLock proxySecret = tree.DictFind("ProxyCoordinatorSecretFile");
  if (proxySecret.IsValid()) {
    const char* path = proxySecret.AsString("");
    mProxySecretFile = dtl::string(path, sal::StrLen(path) < 1023 ? sal::StrLen(path) : 1023);
  }
  const resLock detection = tree.DictFind("NatTypeDetectionServers");
  if (detection.GetType() == res::TYPE_ARRAY) {
    mNatDetectionServers.clear();
    for (u32 i = 0; i < detection.GetSize() && mNatDetectionServers.size() < 5; ++i) {
      com::kit::SystemAddress address;
      if (address.FromString(detection.Item(i).AsString(""))) {
        if (address.port == 0) address.port = 4600;
        mNatDetectionServers.push_back(address);
      }
    }
  }
  const resLock dynDns = tree.DictFind("DynDns");
  if (dynDns.IsValid()) mDynDns.Load(dynDns.DictFind("Config"));

  const resLock list = tree.DictFind("CDN_DynDns");
  if (list.GetType() == res::TYPE_ARRAY) {
    for (u32 i = 0; i < list.GetSize(); ++i) {
      const resLock entry = list.Item(i);
      const resLock only = entry.DictFind("FILTER_ENVIROMENT");
      if (only.IsValid() && sal::StrICmp(only.AsString(""), com::kit::RakNetEnvironment::GetName(), -1) != 0) continue;
      TDynDns_CDN item;
      item.cdnFile = qot::HashStringNS(entry.DictFind("CDN").DictFind("File").AsString(""));
      item.dnsName = qot::HashStringNS(entry.DictFind("DynDns").DictFind("Dns").AsString(""));
      item.port = Low16(entry.DictFind("DynDns").DictFind("Port").AsUInt(65535));
      mCdnDynDns.push_back(item);
    }
  }

  const resLock mail = tree.DictFind("SendEmailError");
  if (mail.IsValid()) {
    auto text = [&](const char* key, char(&field)[256]) {
      const resLock cell = mail.DictFind(key);
      if (cell.IsValid()) CopyCut(field, sizeof field, cell.AsString(""), kMaxMailText);
    };
    text("Host", mMail.host);
    text("User", mMail.user);
    text("Password", mMail.password);
    text("Origen", mMail.origen);
    const resLock destinos = mail.DictFind("Destino");
    for (u32 i = 0; destinos.GetType() == res::TYPE_ARRAY && i < destinos.GetSize(); ++i) {
      const resLock pair = destinos.Item(i);
      if (pair.GetSize() != 2) continue;
      EMailDestinos d;
      CopyCut(d.name, sizeof d.name, pair.Item(0u).AsString(""), kMaxMailName);
      CopyCut(d.address, sizeof d.address, pair.Item(1u).AsString(""), kMaxMailText);
      mMail.destinos.push_back(d);
    }
  }
}

void CRakNetServerModule::ReadLocalAddresses() {
  mAddressCount = 0;
  auto add = [&](const char* address) {
    if (mAddressCount >= kMaxLocalAddresses || !address || !*address) return;
    // The IpFilter prefix followed by a dot and a last number of 0 to 254 names a network the
    // servers stay off.
    const char* filter = mIpFilter.data();
    const u32 length = sal::StrLen(filter);
    if (length && sal::StrCmp(address, filter, s32(length)) == 0 && address[length] == '.') {
      const char* last = address + length + 1;
      bool digits = *last != 0;
      for (const char* p = last; *p; ++p) digits = digits && *p >= '0' && *p <= '9';
      if (digits && sal::StrLen(last) <= 3 && sal::AtoI(last) <= 254) return;
    }
    for (u32 i = 0; i < mAddressCount; ++i)
      if (sal::StrCmp(mAddresses[i], address) == 0) return;
    CopyCut(mAddresses[mAddressCount++], sizeof mAddresses[0], address, 15);
  };
  add("127.0.0.1");
  if (!mAddressIndexConfigured) return;
  sal::NetInit();
  if (sal::GetInterfaceCount() == 0) sal::ReadInterfaceAddresses();
  for (u32 i = 0; i < sal::GetInterfaceCount(); ++i) add(sal::GetInterfaceAddress(i));
  sal::NetShutdown();
}

s32 CRakNetServerModule::Start() {
  if (!mListening) {
    sal::AddConsoleListener(sal::TCommandListener::Bind<&CRakNetServerModule::OnConsoleCommand>(this));
    mListening = true;
  }
  ReadLocalAddresses();
  mPeer = Create<RakPeer>();
  if (mPeer) mPeer->SetLogLevel(s32(mLogLevel));
  mState = kNotStarted;
  if (mPrincipalIpIndex >= mAddressCount) mPrincipalIpIndex = 0;
  // The defaults add up to more than one peer holds: the peer takes as many as it can.
  u32 maxConnections = u16(mAllowedIncomingConnections + mAllowedOutgoingConnections + mAllowedProxyServersConnections);
  if (maxConnections > com::kit::kMaxConnections) maxConnections = com::kit::kMaxConnections;
  com::kit::StartupResult result = com::kit::STARTUP_OTHER_FAILURE;
  while (mPeer) {
    const com::kit::SocketDescriptor socket(mPort, mAddresses[mPrincipalIpIndex]);
    result = mPeer->Startup(mEncripterMsgs, mHaveCheckSumMsg, maxConnections, &socket, 1, -99999);
    if (result != com::kit::SOCKET_PORT_ALREADY_IN_USE) break;
    if (++mPrincipalIpIndex >= mAddressCount) break;
    if (sal::StrCmp(mAddresses[mPrincipalIpIndex], kNeverBoundAddress) == 0 && ++mPrincipalIpIndex >= mAddressCount)
      break;
  }
  // A cloud server that looks for others needs the mesh secret: without it any game client could
  // join the mesh, lead it and rewrite the directory, so the server does not start at all.
  bool cloudListed = false;
  for (u32 f : mFeatures) cloudListed = cloudListed || f == CLOUD_SERVER;
  bool proxyListed = false;
  for (u32 f : mFeatures) proxyListed = proxyListed || f == UDP_PROXY_COORDINATOR || f == UDP_PROXY_SERVER;
  std::string secret, why;
  if (cloudListed && !mCdnDynDns.empty() && !mCdnDynDns[0].cdnFile.IsEmpty() && mPeer &&
      result == com::kit::RAKNET_STARTED && !CloudServerFramework::ReadSecretFile(mCloudSecretFile.c_str(), secret, why)) {
    ServerErrorf("RakNetServerModule: CloudServer: %s\n", why.c_str());
    result = com::kit::STARTUP_OTHER_FAILURE;
  }
  if (proxyListed && mPeer && result == com::kit::RAKNET_STARTED &&
      !CloudServerFramework::ReadSecretFile(mProxySecretFile.c_str(), secret, why)) {
    ServerErrorf("RakNetServerModule: UDP proxy: %s\n", why.c_str());
    result = com::kit::STARTUP_OTHER_FAILURE;
  }
  if (!mPeer || result != com::kit::RAKNET_STARTED) {
    ServerErrorf("RakNetServerModule: the peer did not start on %s:%u (result %d)\n",
                 mPrincipalIpIndex < mAddressCount ? mAddresses[mPrincipalIpIndex] : mAddresses[0], unsigned(mPort),
                 s32(result));
    if (mPeer) {
      mPeer->Shutdown(0);
      cfg::DestroyObject(0, mPeer);
      mPeer = nullptr;
    }
    mState = kFailed;
  } else {
    mPeer->SetThreadSleepTime(mRaknetThreadSleepTimer);
    mPeer->SetTimeouts(mTimeOutConnections, mTimeOutConnectionsNoThread, 0);
    mPeer->SetNoThreadTimeoutActiveByDefault(mTimeOutConnectionsNoThreadActivedByDefault);
    mPeer->SetMaximumIncomingConnections(u16(mAllowedIncomingConnections + mAllowedProxyServersConnections));
    mPeer->SetMaximumConnectionsPerAddress(mAllowedConnectionsPerAddress);
    mCdnClient = Create<com::kit::CDN_Http>();
    if (mCdnClient) {
      mCdnClient->SetConfig(mCdn);
      mCdnClient->SetLogLevel(s32(mLogLevel));
    }
    if (mLogMsgsLevel != 0) {
      mPacketLogger.SetLogLevel(s32(mLogMsgsLevel));
      mPacketLogger.SetLogPings(mLogMsgsPingPong);
      mPeer->AttachPlugin(&mPacketLogger);
      mLoggerAttached = true;
    }
    for (u32 feature : kCreationOrder) {
      bool listed = false;
      for (u32 f : mFeatures) listed = listed || f == feature;
      if (!listed || mFrameworkCount >= kMaxFrameworks) continue;
      SampleFramework* framework = nullptr;
      if (feature == STATISTICS_SERVER) {
        mStatisticsServer = Create<StatisticsServerFramework>();
        framework = mStatisticsServer;
      } else if (feature == ROOMS_SERVER) {
        mRoomServer = Create<RoomServerFramework>();
        framework = mRoomServer;
      } else if (feature == CLOUD_SERVER) {
        mCloudServer = Create<CloudServerFramework>();
        framework = mCloudServer;
      } else if (feature == UDP_PROXY_COORDINATOR) {
        mUdpProxyCoordinator = Create<UDPProxyCoordinatorFramework>();
        framework = mUdpProxyCoordinator;
      } else if (feature == UDP_PROXY_SERVER) {
        framework = Create<UDPProxyServerFramework>();
      } else if (feature == NAT_PUNCHTHROUGH_SERVER) {
        framework = Create<NatPunchthroughServerFramework>();
      } else if (feature == NAT_TYPE_DETECTION_SERVER) {
        framework = Create<NatTypeDetectionServerFramework>();
      } else if (feature == NAT_TYPE_DETECTION_CLIENT) {
        framework = Create<NatTypeDetectionClientFramework>();
      } else {
        ServerPrintf("RakNetServerModule: %s (%s) has no framework to make\n",
                     kFrameworkNames[feature] ? kFrameworkNames[feature] : "-", kFeatureNames[feature]);
      }
      if (framework) mFrameworks[mFrameworkCount++] = framework;
    }
    for (u32 i = 0; i < mFrameworkCount; ++i)
      if (mFrameworks[i]->mUnsupported == 0) mFrameworks[i]->Init(mPeer, this);
    if (mUdpProxyCoordinator && mUdpProxyCoordinator->GetPlugin())
      mUdpProxyCoordinator->GetPlugin()->SetAcceptingLogins(true);
    mState = kRunning;
    PublishRevisionInfo();
    const com::kit::SystemAddress bound = mPeer->GetMyBoundAddress(0);
    ServerPrintf("RakNetServerModule: listening on %s:%u with %u frameworks:", mAddresses[mPrincipalIpIndex],
                unsigned(bound.port), mFrameworkCount);
    for (u32 i = 0; i < mFrameworkCount; ++i) ServerPrintf(" %s", mFrameworks[i]->QueryName());
    ServerPrintf("\n");
  }
  if (mUpdateProcess < 0)
    mUpdateProcess = qot::time::AddProcess(qot::time::TProcessDelegate(this, &CRakNetServerModule::Update),
                                           qot::time::EProcessKind_Fixed, 1, 0);
  return 1;
}

void CRakNetServerModule::PumpConsole() {
  if (mConsoleFd < 0) return;
  if (!mConsole) mConsole = Create<sal::CConsoleInput>(mConsoleFd);
  if (!mConsole || mConsole->HasEnded()) return;
  char line[kMaxCommand + 2];
  switch (mConsole->Poll(line, sizeof line)) {
    case sal::CConsoleInput::kLine:
      ExecuteCommand(line, false);
      break;
    case sal::CConsoleInput::kEnded:
      ServerPrintf("RakNetServerModule: the console's input ended; commands come only by broadcast now\n");
      break;
    case sal::CConsoleInput::kFailed:
      ServerErrorf("select() failed in kbhit()\n");
      std::exit(1);
    default:
      break;
  }
}

bool CRakNetServerModule::ApplySetTimeOut(com::kit::Packet* packet) {
  if (!packet || packet->length < 1 || packet->data[0] != com::kit::ID_SET_TIME_OUT) return false;
  com::kit::BitStream bs(packet->data, packet->length, false);
  bs.IgnoreBytes(1);
  u32 first = 0;
  if (!bs.Read(first)) return false;
  u32 second = mPeer->GetDefaultNoThreadTimeout();
  if (bs.GetNumberOfUnreadBits() >= 32) bs.Read(second);
  // A peer asks for itself: within what a live connection may sensibly wait.
  auto clamp = [](u32 ms) {
    return ms < kMinPeerTimeoutMs ? kMinPeerTimeoutMs : (ms > kMaxPeerTimeoutMs ? kMaxPeerTimeoutMs : ms);
  };
  mPeer->SetTimeouts(clamp(first), clamp(second), 0, com::kit::AddressOrGUID(packet->guid));
  return true;
}

void CRakNetServerModule::Update(u32) {
  if (mState == kRunning && mPeer) {
    PumpConsole();
    mLastPacketCount = 0;
    while (mPeer) {
      com::kit::Packet* packet = mPeer->Receive();
      if (!packet) break;
      ++mLastPacketCount;
      ApplySetTimeOut(packet);
      TrackConnection(packet);
      if (mMessageDisplayLevel) ShowMessage(packet);
      for (u32 i = 0; i < mFrameworkCount; ++i) mFrameworks[i]->ProcessPacket(mPeer, packet);
      mPeer->DeallocatePacket(packet);
      if (mLastPacketCount > mMaxMsgPorVuelta) break;
    }
    for (u32 i = 0; i < mFrameworkCount; ++i) mFrameworks[i]->Update(mPeer);
    CheckArrivals();
    if (com::kit::CDN_Http::TResultCDN* result = mCdnClient ? mCdnClient->GetFirstResult() : nullptr) {
      for (u32 i = 0; i < mFrameworkCount; ++i) mFrameworks[i]->OnCDNResult(mCdnClient, result);
      mCdnClient->DestroyResult(result);
    }
    if (mAveragePingTimeOut.HasExpired()) {
      SetStatisticsInt("averageping", mPeer->GetAveragePingAll());
      mAveragePingTimeOut.Restart();
    }
  }
  if (!mShutdownRequested) return;
  for (u32 i = 0; i < mFrameworkCount; ++i)
    if (!mFrameworks[i]->CanClose()) {
      // The operator hears what the shutdown waits for, again whenever that changes.
      char what[128] = {};
      mFrameworks[i]->DescribeWait(what, sizeof what);
      char wait[192];
      sal::SPrintf(wait, s32(sizeof wait), "%s%s%s", mFrameworks[i]->QueryName(), what[0] ? ": " : "", what);
      if (sal::StrCmp(wait, mShutdownWait) != 0) {
        sal::SPrintf(mShutdownWait, s32(sizeof mShutdownWait), "%s", wait);
        ServerPrintf("RakNetServerModule: SHUTDOWN waits for %s\n", wait);
      }
      return;
    }
  mShutdownRequested = false;
  mShutdownWait[0] = '\0';
  ServerPrintf("RakNetServerModule: every framework can close\n");
  sal::BroadcastConsoleCommand("CLOSE");
}

void CRakNetServerModule::ShowMessage(const com::kit::Packet* packet) const {
  if (!packet || !mPeer) return;
  char name[64] = {};
  const u8 id = packet->length ? packet->data[0] : 0;
  // The kit's own messages by their names; the others by what the peer was told of them.
  if (const char* known = com::kit::GetMessageIdName(id)) std::snprintf(name, sizeof name, "%s", known);
  else mPeer->GetMsgIdName(id, name, sizeof name);
  char address[64] = {};
  packet->systemAddress.ToString(true, address, sizeof address, ':');
  ServerPrintf("RakNetServerModule: message %s (%u) from %s, %u bytes\n", name, unsigned(id), address,
               unsigned(packet->length));
  if (mMessageDisplayLevel < 2) return;
  // From level 2 the first bytes as well.
  char bytes[3 * 32 + 1] = {};
  u32 at = 0;
  for (u32 i = 0; i < packet->length && i < 32; ++i)
    at += u32(sal::SPrintf(bytes + at, s32(sizeof bytes - at), "%02x ", unsigned(packet->data[i])));
  ServerPrintf("RakNetServerModule:   %s%s\n", bytes, packet->length > 32 ? "..." : "");
}

bool CRakNetServerModule::WaitForTraffic(u32 ms) {
  if (mState != kRunning || !mPeer || mLastPacketCount) return false;
  mPeer->WaitForPacket(ms);
  return true;
}

namespace {

bool RemoveGuid(dtl::vector<u64>& list, u64 guid) {
  for (u32 i = 0; i < list.size(); ++i)
    if (list[i] == guid) {
      list[i] = list.back();
      list.pop_back();
      return true;
    }
  return false;
}

}  // namespace

void CRakNetServerModule::TrackConnection(const com::kit::Packet* packet) {
  if (!packet || packet->length == 0) return;
  const u8 id = packet->data[0];
  const u64 guid = packet->guid.g;
  if (id == com::kit::ID_NEW_INCOMING_CONNECTION) {
    if (mArrivals.size() < 65536) mArrivals.push_back({guid, sal::GetTickMs()});
    return;
  }
  if (id != com::kit::ID_DISCONNECTION_NOTIFICATION && id != com::kit::ID_CONNECTION_LOST) return;
  for (u32 i = 0; i < mArrivals.size(); ++i)
    if (mArrivals[i].guid == guid) {
      mArrivals.erase(mArrivals.begin() + i);
      break;
    }
  if (!RemoveGuid(mPlayers, guid)) RemoveGuid(mProxies, guid);
}

int CRakNetServerModule::KindOf(const com::kit::RakNetGUID& guid) const {
  if (mRoomServer && mRoomServer->GetPlugin() && mRoomServer->GetPlugin()->GetParticipantByGuid(guid)) return 1;
  if (mUdpProxyCoordinator && mUdpProxyCoordinator->GetPlugin() && mUdpProxyCoordinator->GetPlugin()->IsRemoteServer(guid))
    return 2;
  if (mCloudServer && mCloudServer->IsMeshMember(guid)) return 3;
  return 0;
}

void CRakNetServerModule::CheckArrivals() {
  // Only a room server's clients log in; a look a few times a second is enough for deadlines of
  // seconds, and keeps a flood of arrivals from costing every step.
  if (!mRoomServer || mArrivals.empty()) return;
  const u64 now = sal::GetTickMs();
  if (now < mNextArrivalCheck) return;
  mNextArrivalCheck = now + 100;
  // Places of systems that went without a notice the host heard (closed by a framework) free up:
  // looked at once a check, in one pass over the list.
  bool prunedPlayers = false, prunedProxies = false;
  auto prune = [&](dtl::vector<u64>& list, bool& done) {
    if (done || !mPeer) return;
    done = true;
    u32 kept = 0;
    for (u32 k = 0; k < list.size(); ++k)
      if (mPeer->IsConnected(com::kit::AddressOrGUID(com::kit::RakNetGUID(list[k])))) list[kept++] = list[k];
    while (list.size() > kept) list.pop_back();
  };
  // The arrivals still waiting are kept in order, in one pass.
  u32 waiting = 0;
  for (u32 i = 0; i < mArrivals.size(); ++i) {
    const com::kit::RakNetGUID guid(mArrivals[i].guid);
    const int kind = KindOf(guid);
    const bool late = mLoginTimeOut && now - mArrivals[i].since >= mLoginTimeOut;
    if (kind == 0 && !late) {
      mArrivals[waiting++] = mArrivals[i];
      continue;
    }
    if (kind == 1 && mPlayers.size() >= mAllowedIncomingConnections) prune(mPlayers, prunedPlayers);
    if (kind == 2 && mProxies.size() >= mAllowedProxyServersConnections) prune(mProxies, prunedProxies);
    const char* why = nullptr;
    if (kind == 0) {
      why = "it did not log in in time";
    } else if (kind == 1 && mPlayers.size() >= mAllowedIncomingConnections) {
      why = "every player place is taken";
    } else if (kind == 2 && mProxies.size() >= mAllowedProxyServersConnections) {
      why = "every proxy server place is taken";
    } else if (kind == 1) {
      mPlayers.push_back(guid.g);
    } else if (kind == 2) {
      mProxies.push_back(guid.g);
    }
    if (!why) continue;
    ServerPrintf("RakNetServerModule: a connection closed: %s\n", why);
    if (mPeer) mPeer->CloseConnection(com::kit::AddressOrGUID(guid), true);
  }
  while (mArrivals.size() > waiting) mArrivals.pop_back();
}

void CRakNetServerModule::OnConsoleCommand(const char* text) { ExecuteCommand(text, true); }

void CRakNetServerModule::ExecuteCommand(const char* text, bool broadcast) {
  if (!text) return;
  if (!broadcast) {
    ServerPrintf("RakNetServerModule: command \"%s\"\n", text);
    if (sal::StrICmp(text, "DEVELOP_EXIT0") == 0) {
      if (mConsole) mConsole->Restore();
      std::fflush(stdout);
      std::_Exit(0);
    }
    if (sal::StrICmp(text, "CLOSE") == 0) sal::BroadcastConsoleCommand("CLOSE");
  }
  if (StartsWithNoCase(text, "SHOWMSGS")) {
    const s32 level = sal::AtoI(text + 8);
    mMessageDisplayLevel = level == 0 ? 1 : u32(level);
  }
  if (sal::StrICmp(text, "SHUTDOWN") == 0) {
    mShutdownRequested = true;
    mShutdownWait[0] = '\0';
  }
  if (text[0] >= '0' && text[0] <= '5' && text[1] == '\0') {
    mTraceLevel = u32(text[0] - '0');
    if (mPeer) mPeer->SetLogLevel(s32(mTraceLevel));
  }
  if (sal::StrICmp(text, "LOGMSGON") == 0) {
    mPacketLogger.SetLogLevel(3);
    if (mPeer && !mLoggerAttached) {
      mPeer->AttachPlugin(&mPacketLogger);
      mLoggerAttached = true;
    }
  } else if (sal::StrICmp(text, "LOGMSGOFF") == 0) {
    mPacketLogger.SetLogLevel(0);
    if (mPeer && mLoggerAttached) mPeer->DetachPlugin(&mPacketLogger);
    mLoggerAttached = false;
  }
  // The longer names first: "SVN_Revision" is no prefix of the others, but keep the test exact.
  static constexpr struct {
    const char* prefix;
    const char* column;
  } kRevisions[] = {
      {"SVN_Running_Revision", "running_revision"}, {"SVN_EXE_Revision", "exe_revision"}, {"SVN_Revision", "revision"}};
  for (const auto& r : kRevisions) {
    if (!StartsWithNoCase(text, r.prefix)) continue;
    SetStatisticsString(r.column, text + sal::StrLen(r.prefix));
    break;
  }
  for (u32 i = 0; i < mFrameworkCount; ++i) mFrameworks[i]->ProcessCommand(text);
  if (!broadcast && !IsKnownCommand(text)) ListCommands(text);
}

namespace {

// Whether text is one of the space-separated commands of list (a final "*": text starting so; the
// part between "<" and "*" only names what follows).
bool InCommandList(const char* list, const char* text) {
  const u32 length = sal::StrLen(text);
  for (const char* p = list; *p;) {
    while (*p == ' ') ++p;
    const char* end = p;
    while (*end && *end != ' ') ++end;
    if (end == p) break;
    const bool prefix = end[-1] == '*';
    const char* nameEnd = end;
    if (prefix) {
      nameEnd = p;
      while (nameEnd < end - 1 && *nameEnd != '<') ++nameEnd;
    }
    const u32 n = u32(nameEnd - p);
    if (prefix ? length >= n && sal::StrICmp(text, p, s32(n)) == 0 : length == n && sal::StrICmp(text, p, s32(n)) == 0)
      return true;
    p = end;
  }
  return false;
}

constexpr const char* kHostCommands =
    "SHUTDOWN CLOSE DEVELOP_EXIT0 SHOWMSGS<level>* 0 1 2 3 4 5 LOGMSGON LOGMSGOFF SVN_Revision<text>* "
    "SVN_Running_Revision<text>* SVN_EXE_Revision<text>*";

}  // namespace

bool CRakNetServerModule::IsKnownCommand(const char* text) const {
  if (!text || !*text) return true;
  if (InCommandList(kHostCommands, text)) return true;
  for (u32 i = 0; i < mFrameworkCount; ++i)
    if (InCommandList(mFrameworks[i]->ConsoleCommands(), text)) return true;
  return false;
}

void CRakNetServerModule::ListCommands(const char* text) const {
  // The lists as the operator types them: without the prefix marks.
  dtl::string all;
  auto add = [&](const char* list) {
    for (const char* p = list; *p; ++p)
      if (*p != '*') all.push_back(*p);
  };
  add(kHostCommands);
  for (u32 i = 0; i < mFrameworkCount; ++i)
    if (*mFrameworks[i]->ConsoleCommands()) {
      all.push_back(' ');
      add(mFrameworks[i]->ConsoleCommands());
    }
  ServerPrintf("RakNetServerModule: no such command \"%s\"; the commands are: %s\n", text, all.c_str());
}

void CRakNetServerModule::SetStatisticsInt(const char* column, s64 value) {
  if (mStatisticsServer) mStatisticsServer->SetIntColumn(column, value);
}

void CRakNetServerModule::SetStatisticsString(const char* column, const char* value) {
  if (mStatisticsServer) mStatisticsServer->SetStringColumn(column, value);
}

void CRakNetServerModule::PublishRevisionInfo() {
  if (!mStatisticsServer) return;
  SetStatisticsString("exe_revision", "Unknow");
  SetStatisticsString("revision", "Unknow");
  SetStatisticsString("running_revision", "Unknow");
  SetStatisticsInt("zone", mZone);
  SetStatisticsInt("instance", mInstance);
  SetStatisticsInt("numveceslanzado", mNumVecesLanzado);
}

void CRakNetServerModule::Stop() {
  if (mUpdateProcess >= 0) qot::time::RemoveProcess(mUpdateProcess);
  mUpdateProcess = -1;
  // Every framework shuts down before any is destroyed, the last made first: a later one may still
  // reach an earlier one in its Shutdown (a proxy server leaves the coordinator of its process).
  for (u32 i = mFrameworkCount; i-- > 0;) mFrameworks[i]->Shutdown(mPeer);
  for (u32 i = 0; i < mFrameworkCount; ++i) {
    cfg::DestroyObject(0, mFrameworks[i]);
    mFrameworks[i] = nullptr;
  }
  mFrameworkCount = 0;
  mRoomServer = nullptr;
  mStatisticsServer = nullptr;
  mCloudServer = nullptr;
  mUdpProxyCoordinator = nullptr;
  if (mCdnClient) cfg::DestroyObject(0, mCdnClient);
  mCdnClient = nullptr;
  if (mPeer) {
    if (mLoggerAttached) mPeer->DetachPlugin(&mPacketLogger);
    mLoggerAttached = false;
    mPeer->Shutdown(100, 0, com::kit::LOW_PRIORITY);
    cfg::DestroyObject(0, mPeer);
    mPeer = nullptr;
  }
  if (mListening) sal::RemoveConsoleListener(sal::TCommandListener::Bind<&CRakNetServerModule::OnConsoleCommand>(this));
  mListening = false;
  if (mConsole) {
    cfg::DestroyObject(0, mConsole);
    mConsole = nullptr;
  }
  if (mState == kRunning) mState = kNotStarted;
}

}  // namespace qoz::gut
