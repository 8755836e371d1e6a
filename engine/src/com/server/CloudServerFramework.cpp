#include "com/server/CloudServerFramework.h"

#include <cstdio>
#include <cstdlib>

#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakNetEnvironment.h"
#include "com/server/CRakNetServerModule.h"
#include "com/server/RoomServerFramework.h"
#include "com/server/ServerLog.h"
#include "com/server/StatisticsServerFramework.h"
#include "com/server/UDPProxyFrameworks.h"
#include "qot/io/CFileId.h"
#include "qot/io/CFileSystem.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/ParseText.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/file.h"
#include "sal/paths.h"

namespace qoz::gut {
namespace {

using namespace com::kit;

u64 EngineClock(void*) { return sal::GetTickMs(); }

bool SameSystem(RakPeer* peer, const SystemAddress& a, const SystemAddress& b) {
  if (a == b) return true;
  if (!peer || !a.IsAssigned() || !b.IsAssigned()) return false;
  const RakNetGUID ga = peer->GetGuidFromSystemAddress(a);
  return ga.IsAssigned() && ga == peer->GetGuidFromSystemAddress(b);
}

bool IsConnectionFailure(u8 id) {
  return id == ID_REMOTE_SYSTEM_REQUIRES_PUBLIC_KEY || id == ID_OUR_SYSTEM_REQUIRES_SECURITY ||
         id == ID_PUBLIC_KEY_MISMATCH || id == ID_CONNECTION_ATTEMPT_FAILED || id == ID_NO_FREE_INCOMING_CONNECTIONS ||
         id == ID_CONNECTION_BANNED || id == ID_INVALID_PASSWORD || id == ID_INCOMPATIBLE_PROTOCOL_VERSION ||
         id == ID_IP_RECENTLY_CONNECTED;
}

// Ids only the kit's plug-ins on this peer make: never acted on when they come from the network.
bool IsMadeLocally(u8 id) {
  return id == ID_FCM2_NEW_HOST ||
         (id >= ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_SUCCESS &&
          id <= ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_TIMEOUT) ||
         id == ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_FAILURE_NOT_READY ||
         id == ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_FAILURE_NOT_READY;
}

template <class T>
T* Make() {
  return new T();
}

}  // namespace

bool CloudConnCountFilter::OnPostRequest(RakNetGUID clientGuid, SystemAddress, const CloudKey& key, u32, const u8*) {
  return key.primaryKey != CloudServerFramework::kCountKey || clientGuid == mOwnGuid;
}

CloudServerFramework::CloudServerFramework() : mClock(&EngineClock) {}

CloudServerFramework::~CloudServerFramework() { Shutdown(mPeer); }

void CloudServerFramework::Arm(TTimer& timer, u32 ms, u32 minChecks) {
  timer.duration = ms;
  timer.minChecks = minChecks;
  Restart(timer);
}

void CloudServerFramework::Restart(TTimer& timer) {
  timer.start = Now();
  timer.checks = 0;
}

bool CloudServerFramework::Expired(TTimer& timer) {
  ++timer.checks;
  const u64 now = Now();
  return now >= timer.start && now - timer.start > timer.duration && timer.checks >= timer.minChecks;
}

bool CloudServerFramework::ReadSecretFile(const char* configured, std::string& secret, std::string& why) {
  secret.clear();
  if (!configured || !*configured) {
    why = "no secret file is configured";
    return false;
  }
  // A relative name is a file of the server's save folder, where nothing of the game's content is.
  std::string full = configured;
  if (configured[0] != '/') full = std::string(sal::GetSavePath()) + configured;
  const char* path = full.c_str();
  if (!sal::PathExists(path)) {
    why = std::string("the secret file \"") + path + "\" does not exist";
    return false;
  }
  if (!sal::IsOwnerOnlyFile(path)) {
    why = std::string("the secret file \"") + path + "\" may be read or written by others than its owner (chmod 600)";
    return false;
  }
  salHandle file;
  if (!sal::FileOpen(file, path, sal::FILE_MODE_READ)) {
    why = std::string("the secret file \"") + path + "\" cannot be read";
    return false;
  }
  char buffer[kMaxSecretBytes + 3];
  const int n = sal::FileRead(file, buffer, int(sizeof buffer));
  sal::FileClose(file);
  if (n < 0) {
    why = std::string("the secret file \"") + path + "\" cannot be read";
    return false;
  }
  u32 length = u32(n);
  if (length && buffer[length - 1] == '\n') --length;
  if (length && buffer[length - 1] == '\r') --length;
  if (length > kMaxSecretBytes) {
    why = std::string("the secret in \"") + path + "\" is longer than 1024 bytes";
    return false;
  }
  if (length < kMinSecretBytes) {
    why = std::string("the secret in \"") + path + "\" is shorter than 16 bytes";
    return false;
  }
  secret.assign(buffer, length);
  return true;
}

bool CloudServerFramework::ReadLeaderMessage(const u8* data, u32 length, u8& id, u32 (&values)[2], u32& count) {
  if (!data || !length) return false;
  id = data[0];
  count = id == ID_CLOUD_SERVER_TO_SERVER_NOTIFY_SOY_UN_LEADER     ? 1
          : id == ID_CLOUD_SERVER_TO_SERVER_RESPONSE_SOY_UN_LEADER ? 2
          : id == ID_CLOUD_SERVER_TO_SERVER_RESPONSE_NO_SOY_UN_LEADER ? 0
                                                                      : 3;
  if (count > 2) return false;
  BitStream bs(data + 1, length - 1, false);
  for (u32 i = 0; i < count; ++i)
    if (!bs.Read(values[i])) return false;
  return true;
}

bool CloudServerFramework::ReadCounts(const u8* data, u32 length, u32 (&values)[5]) {
  if (!data || length != kCountBytes) return false;
  BitStream bs(data, length, false);
  for (u32& v : values)
    if (!bs.Read(v)) return false;
  return true;
}

bool CloudServerFramework::IsOwnIpText(const u8* data, u32 length) {
  if (!data || !length || length > kMaxOwnIpChars) return false;
  char text[kMaxOwnIpChars + 1];
  for (u32 i = 0; i < length; ++i) {
    if (!data[i]) return false;
    text[i] = char(data[i]);
  }
  text[length] = '\0';
  SystemAddress address;
  // Dotted numbers only, no port: what SystemAddress reads, and nothing after it.
  for (u32 i = 0; i < length; ++i)
    if (!(text[i] == '.' || (text[i] >= '0' && text[i] <= '9'))) return false;
  return address.FromString(text) && address.address != 0xFFFFFFFFu;
}

void CloudServerFramework::SetColumn(const char* name, s64 value) {
  if (mHost && mHost->mStatisticsServer) mHost->mStatisticsServer->SetIntColumn(name, value);
}

void CloudServerFramework::ExpandedFile(u32 entry, char* out, u32 capacity) const {
  out[0] = '\0';
  if (!mHost || entry >= mHost->mCdnDynDns.size()) return;
  RakNetEnvironment::Expand(mHost->mCdnDynDns[entry].cdnFile.c_str(), out, capacity);
}

void CloudServerFramework::Init(RakPeer* peer, CRakNetServerModule* host) {
  SampleFramework::Init(peer, host);
  if (mUnsupported || !peer || !host) return;
  Arm(mBalancingDelay, 10000);
  Arm(mCountPoll, 5000);
  Arm(mReadPeriod, 30000);
  Arm(mReadLimit, 60000);
  Arm(mState4Limit, 30000);
  Arm(mState7Limit, 60000);
  Arm(mState8Limit, 60000);
  Arm(mState11Limit, 120000);
  Arm(mLeaderlessLimit, 300000);
  Arm(mRetryWait, 5000);
  Arm(mWriteDelay, 1000);
  Arm(mLeaderWritePeriod, 300000);
  Arm(mDnsCheck, 180000);
  Arm(mCountRefresh, 30000);
  mCloudServer = Make<CloudServer>();
  mCloudClient = Make<CloudClient>();
  mFilter = Make<CloudConnCountFilter>();
  peer->AttachPlugin(mCloudServer);
  peer->AttachPlugin(mCloudClient);
  mCloudClient->SetLocalServer(mCloudServer);
  LoadConfig();
  mZone = host->mZone;
  mMaxPlayers = host->mAllowedIncomingConnections;
  mPlayers = 0;
  SetColumn("maxplayers", host->mAllowedIncomingConnections);
  SetColumn("numplayers", 0);
  SetColumn("proxyservers", 0);
  SetColumn("cloudservers", 0);
  SetColumn("locked", 0);
  SetColumn("numconnections", peer->NumberOfConnections());

  if (!host->mDynDns.mNoInternet && !host->mCdnDynDns.empty()) {
    for (const CRakNetServerModule::TDynDns_CDN& entry : host->mCdnDynDns) {
      if (entry.dnsName.IsEmpty()) continue;
      TInfoDynDNS info;
      RakNetEnvironment::Expand(entry.dnsName.c_str(), info.name, sizeof info.name);
      info.client = Make<DynDNS>();
      info.client->SetConfig(host->mDynDns);
      info.retryStart = Now();
      mDynDns.push_back(info);
    }
  }
  mResolver = Make<DynDNS>();
  mResolver->SetConfig(host->mDynDns);

  if (host->mCdnDynDns.empty() || host->mCdnDynDns[0].cdnFile.IsEmpty()) {
    mCloudServer->AddQueryFilter(mFilter);
    PostCounts();
    mState = 14;
    return;
  }
  std::string why;
  if (!ReadSecretFile(host->mCloudSecretFile.c_str(), mSecret, why)) {
    // The host refuses to start before this; a framework made some other way stays out of the mesh.
    ServerErrorf("CloudServer: %s: the cloud server does not start\n", why.c_str());
    Shutdown(peer);
    mUnsupported = 1;
    return;
  }
  mGraph = Make<ConnectionGraph2>();
  mAuthentication = Make<TwoWayAuthentication>();
  mMesh = Make<FullyConnectedMesh2>();
  peer->AttachPlugin(mGraph);
  peer->AttachPlugin(mAuthentication);
  peer->AttachPlugin(mMesh);
  mFilter->mOwnGuid = peer->GetMyGUID();
  mCloudServer->AddQueryFilter(mFilter);
  mCloudServer->SetBalancing(false);
  mMesh->SetConnectOnNewRemoteConnection(true);
  mAuthentication->AddPassword(kPasswordIdentifier, mSecret);
  mGraph->SetListener(this);
  mMesh->SetListener(this);
  mState = 1;
  char file[CDN_Http::kResourceChars];
  ExpandedFile(0, file, sizeof file);
  ServerPrintf("CloudServer: %s looks for the other servers in \"%s\"\n", peer->GetMyGUID().ToString(), file);
  std::fflush(stdout);
}

void CloudServerFramework::Shutdown(RakPeer* peer) {
  for (TInfoDynDNS& d : mDynDns) delete d.client;
  mDynDns.clear();
  delete mResolver;
  mResolver = nullptr;
  auto drop = [&](auto*& plugin) {
    if (!plugin) return;
    if (peer) peer->DetachPlugin(plugin);
    delete plugin;
    plugin = nullptr;
  };
  drop(mCloudServer);
  drop(mCloudClient);
  drop(mGraph);
  drop(mAuthentication);
  drop(mMesh);
  delete mFilter;
  mFilter = nullptr;
  mPending.clear();
  mKnownServers.clear();
  mDirectory.Clear();
  mReadDirectory.Clear();
}

bool CloudServerFramework::Ready() const { return mCloudServer && mCloudServer->IsBalancing(); }

void CloudServerFramework::LoadConfig() {
  qot::io::CFileSystem* files = qot::io::CFileSystem::Instance();
  if (!files) return;
  const qot::io::CFileId id(kConfigFile);
  qot::TDateTime stamp;
  const bool exists = files->GetFileDate(id, &stamp);
  if (exists == mHaveConfigStamp && (!exists || stamp == mConfigStamp)) return;
  mConfigStamp = stamp;
  mHaveConfigStamp = exists;
  if (!exists) return;
  qot::IInputStream* stream = files->OpenRead(id);
  if (!stream) return;
  res::EditRes edit;
  res::CRes parsed;
  const bool good = res::ParseTextToEditRes(stream, edit) && res::EditRes::ToRes(edit, parsed);
  files->CloseRead(stream);
  const resLock root(&parsed);
  if (!good || root.GetType() != res::TYPE_DICT) {
    ServerErrorf("CloudServer: \"%s\" is not a dictionary in the resource text syntax; not applied\n",
                 kConfigFile);
    return;
  }
  const resLock balance = root.DictFind("Balanceo");
  if (!balance.IsValid()) return;
  mMinFill = balance.DictFind("BalanceoMinRellenar").AsUInt(u32(mMinFill));
  mServersPerZone = balance.DictFind("NumServersByZone").AsUInt(mServersPerZone);
  mPingsPerServer = balance.DictFind("NumPingToServer").AsUInt(mPingsPerServer);
  mGetTimeout = balance.DictFind("TimeOutGetRequest").AsUInt(mGetTimeout);
  if (mCloudServer) mCloudServer->SetBalanceConfig(mMinFill, mServersPerZone, mPingsPerServer);
  ServerPrintf("CloudServer: \"%s\" read: fill %llu, %u servers a zone, %u pings\n", kConfigFile,
              static_cast<unsigned long long>(mMinFill), mServersPerZone, mPingsPerServer);
}

void CloudServerFramework::PostCounts() {
  if (!mOwnAddressGiven || !mCloudClient || !mPeer) return;
  BitStream bs;
  bs.Write(mZone);
  bs.Write(mMaxPlayers);
  bs.Write(mPlayers);
  bs.Write(mProxies);
  bs.Write(mLocked);
  CloudKey key;
  key.primaryKey = kCountKey;
  mCloudClient->Post(key, bs.GetData(), bs.GetNumberOfBytesUsed(), mPeer->GetMyGUID());
}

void CloudServerFramework::PublishCounts(RakPeer* peer) {
  if (!peer || !mCloudServer) return;
  const u32 connections = peer->NumberOfConnections() & 0xFFFF;
  u32 players = 0, proxies = 0;
  if (mHost && mHost->mRoomServer && mHost->mRoomServer->GetPlugin())
    players = mHost->mRoomServer->GetPlugin()->GetParticipantCount();
  if (mHost && mHost->mUdpProxyCoordinator) proxies = mHost->mUdpProxyCoordinator->GetServerCount();
  const u32 cloudServers = mCloudServer->GetServerCount();
  if (players != mPlayers || proxies != mProxies) {
    mPlayers = players;
    mProxies = proxies;
    PostCounts();
  }
  SetColumn("proxyservers", proxies);
  SetColumn("numplayers", players);
  SetColumn("cloudservers", cloudServers);
  SetColumn("numconnections", connections);
}

void CloudServerFramework::Reset() {
  mQueryPending = false;
  if (mMesh) mMesh->ResetHostCalculation();
  if (mCloudServer) {
    mCloudServer->Clear();
    mCloudServer->SetBalancing(false);
  }
  if (mGraph) mGraph->Clear();
  Restart(mLeaderlessLimit);
  mCandidate = SystemAddress();
  mKnownServers.clear();
  mPending.clear();
  mDirectory.Clear();
  mReadDirectory.Clear();
  mLeader = false;
  if (mAuthentication) mAuthentication->SetAnswering(false);
  mIpRequest = nullptr;
  mLeaderTime = 0;
  Restart(mBalancingDelay);
  mBalancingPending = false;
  mAuthenticated.clear();
}

bool CloudServerFramework::IsPending(const SystemAddress& address) const {
  for (const SystemAddress& a : mPending)
    if (a == address) return true;
  return false;
}

bool CloudServerFramework::IsKnown(const SystemAddress& address) const {
  for (const TExternalServers& s : mKnownServers)
    if (s.address == address) return true;
  return false;
}

bool CloudServerFramework::IsCandidate(const SystemAddress& address) const {
  return mCandidate.IsAssigned() && SameSystem(mPeer, address, mCandidate);
}

bool CloudServerFramework::IsAuthenticated(const RakNetGUID& guid) const {
  for (const RakNetGUID& g : mAuthenticated)
    if (g == guid) return true;
  return false;
}

void CloudServerFramework::RemovePending(const SystemAddress& address) {
  for (size_t i = 0; i < mPending.size(); ++i)
    if (mPending[i] == address) {
      mPending.erase(mPending.begin() + long(i));
      return;
    }
}

void CloudServerFramework::RemoveCandidate(const SystemAddress& address) {
  for (size_t i = 0; i < mCandidates.size();)
    if (mCandidates[i] == address) mCandidates.erase(mCandidates.begin() + long(i));
    else ++i;
}

void CloudServerFramework::RemoveKnown(const SystemAddress& address) {
  for (size_t i = 0; i < mKnownServers.size(); ++i)
    if (mKnownServers[i].address == address) {
      mKnownServers.erase(mKnownServers.begin() + long(i));
      return;
    }
}

void CloudServerFramework::Forget(const RakNetGUID& guid) {
  for (size_t i = 0; i < mAuthenticated.size(); ++i)
    if (mAuthenticated[i] == guid) {
      mAuthenticated.erase(mAuthenticated.begin() + long(i));
      return;
    }
}

void CloudServerFramework::Challenge(const RakNetGUID& guid) {
  if (mAuthentication) mAuthentication->Challenge(kPasswordIdentifier, guid);
}

void CloudServerFramework::ConnectTo(const SystemAddress& address) {
  if (!mPeer) return;
  char host[32];
  address.ToString(false, host, sizeof host);
  mPeer->Connect(host, address.port, nullptr, 0, nullptr, 0, 12, 500);
}

void CloudServerFramework::StartAuthentication(const SystemAddress& address, const RakNetGUID& guid) {
  Challenge(guid);
  if (IsCandidate(address) && mState == 7) {
    mState = 8;
    Restart(mState8Limit);
  }
}

void CloudServerFramework::RequestWrite() {
  mWriteRequested = true;
  Restart(mWriteDelay);
}

void CloudServerFramework::UpdateAllDns() {
  for (TInfoDynDNS& d : mDynDns) {
    d.needsUpdate = true;
    d.forced = true;
    d.retryStart = Now();
  }
}

void CloudServerFramework::SetLeader(bool leader, const RakNetGUID& host) {
  if (leader != mLeader || (!leader && host != mLastHost)) {
    if (leader) ServerPrintf("CloudServer: this server (%s) leads the mesh\n", mPeer->GetMyGUID().ToString());
    else if (host.IsAssigned()) ServerPrintf("CloudServer: %s leads the mesh\n", host.ToString());
    std::fflush(stdout);
  }
  mLastHost = leader ? mPeer->GetMyGUID() : host;
  mLeader = leader;
}

void CloudServerFramework::ClearDynDnsFlags() {
  for (TInfoDynDNS& d : mDynDns) d.needsUpdate = d.forced = false;
}

void CloudServerFramework::JoinMesh(Packet* packet) {
  SystemAddress address = packet->systemAddress;
  if (!mCloudServer || !mGraph || !mMesh) return;
  mCloudServer->AddServer(address, packet->guid);
  mGraph->AddParticipant(address, packet->guid);
  mMesh->AddParticipant(packet->guid, address);
  if (!IsAuthenticated(packet->guid)) mAuthenticated.push_back(packet->guid);
  if (!IsKnown(address) && mKnownServers.size() < kMaxKnownServers) mKnownServers.push_back({packet->guid, address, 0, 0});
  if (mLeader) RequestWrite();
}

void CloudServerFramework::OnNewRemoteParticipants(const std::vector<std::pair<RakNetGUID, SystemAddress>>& found) {
  for (const auto& f : found)
    if (!IsKnown(f.second) && mKnownServers.size() < kMaxKnownServers) mKnownServers.push_back({f.first, f.second, 0, 0});
}

void CloudServerFramework::OnLostSystem(const SystemAddress& address) {
  PublishCounts(mPeer);
  if (mState != 15 && IsPending(address)) {
    if (IsCandidate(address)) {
      mState = 3;
      mCandidate = SystemAddress();
    }
    RemovePending(address);
  }
  RemoveKnown(address);
  if (mLeader) RequestWrite();
}

u16 CloudServerFramework::OwnPort() const {
  // A host configured on port 0 took whatever port it was given: that one is where it is found.
  if (mHost && mHost->mPort) return mHost->mPort;
  return mPeer ? mPeer->GetMyBoundAddress(0).port : 0;
}

void CloudServerFramework::SetOwnIpFromPeer() {
  const SystemAddress bound = mPeer ? mPeer->GetMyBoundAddress(0) : SystemAddress();
  if (!bound.IsAssigned() || bound.address == 0) return;
  bound.ToString(false, mOwnIp, sizeof mOwnIp);
}

void CloudServerFramework::ProcessPacket(RakPeer* peer, Packet* packet) {
  if (!peer || !packet || !packet->length || !mCloudServer) return;
  const u8 id = packet->data[0];
  if (IsMadeLocally(id) && !packet->wasGeneratedLocally) return;
  const SystemAddress& from = packet->systemAddress;
  const bool pending = IsPending(from);
  const bool known = IsKnown(from);
  const RakNetGUID self = peer->GetMyGUID();
  if (IsConnectionFailure(id)) {
    if (!pending) return;
    if (IsCandidate(from)) {
      if (mState == 7) {
        mState = 3;
        mCandidate = SystemAddress();
      }
      RemoveCandidate(from);
    }
    RemovePending(from);
    return;
  }
  switch (id) {
    case ID_CONNECTION_REQUEST_ACCEPTED:
      if (pending) {
        if (packet->guid == self && IsCandidate(from)) {
          mOwnAddressSeen = from;
          peer->CloseConnection(from, true);
          mState = 2;
          Restart(mRetryWait);
          mCandidate = SystemAddress();
          RemoveCandidate(from);
          RemovePending(from);
        } else if (packet->guid != self) {
          StartAuthentication(from, packet->guid);
        }
      } else if (known) {
        Challenge(packet->guid);
      }
      return;
    case ID_ALREADY_CONNECTED:
      if (pending && IsCandidate(from)) {
        if (packet->guid == self) mOwnAddressSeen = from;
        peer->CloseConnection(from, true);
        mState = 2;
        Restart(mRetryWait);
        mCandidate = SystemAddress();
        RemovePending(from);
      } else if (!pending && known) {
        Challenge(packet->guid);
      }
      return;
    case ID_NEW_INCOMING_CONNECTION:
      if (pending && IsCandidate(from)) {
        if (mState == 7) {
          mState = 3;
          mCandidate = SystemAddress();
        }
        RemoveCandidate(from);
      } else if (!pending && known) {
        Challenge(packet->guid);
      }
      PublishCounts(peer);
      return;
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST:
      PublishCounts(peer);
      Forget(packet->guid);
      if (pending) {
        if (IsCandidate(from)) {
          mState = 3;
          mCandidate = SystemAddress();
        }
        RemovePending(from);
      }
      if (id == ID_DISCONNECTION_NOTIFICATION && known) {
        RemoveKnown(from);
        if (mLeader) RequestWrite();
      }
      return;
    case ID_FCM2_NEW_HOST:
      if (packet->guid == self) {
        SetLeader(true, self);
        UpdateAllDns();
        RequestWrite();
      } else {
        SetLeader(false, packet->guid);
        ClearDynDnsFlags();
        mWriteAwaitsCounts = false;
      }
      mLeaderTime = 0;
      return;
    case ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_SUCCESS:
      PublishCounts(peer);
      JoinMesh(packet);
      return;
    case ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_SUCCESS:
      PublishCounts(peer);
      if (!IsAuthenticated(packet->guid)) mAuthenticated.push_back(packet->guid);
      if (pending) {
        JoinMesh(packet);
        if (IsCandidate(from) && mState == 8) {
          if (RakNetEnvironment::IsLocal()) {
            mState = 10;
          } else {
            SetOwnIpFromPeer();
            mState = mOwnIp[0] ? 13 : 10;
          }
        }
        RemovePending(from);
      } else if (known) {
        JoinMesh(packet);
      }
      return;
    case ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_FAILURE:
      peer->CloseConnection(from, true);
      return;
    case ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_FAILURE:
    case ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_TIMEOUT:
    case ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_FAILURE_NOT_READY:
      if (!pending) return;
      if (IsCandidate(from)) {
        if (mState == 8) {
          mState = 3;
          mCandidate = SystemAddress();
        }
        RemoveCandidate(from);
      }
      if (id != ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_FAILURE_NOT_READY) peer->CloseConnection(from, true);
      RemovePending(from);
      return;
    case ID_CLOUD_GET_RESPONSE:
      OnGetResponse(packet);
      return;
    case ID_CLOUD_GET_RESPONSE_NOT_READY:
      if (packet->guid == self) mQueryPending = false;
      return;
    case ID_CLOUD_SERVER_TO_SERVER_NOTIFY_SOY_UN_LEADER:
    case ID_CLOUD_SERVER_TO_SERVER_RESPONSE_SOY_UN_LEADER:
    case ID_CLOUD_SERVER_TO_SERVER_RESPONSE_NO_SOY_UN_LEADER:
      if (IsAuthenticated(packet->guid)) OnLeaderMessage(packet);
      return;
    default:
      return;
  }
}

void CloudServerFramework::SendLeader(u8 id, const RakNetGUID& target, const u32* values, u32 count) {
  BitStream bs;
  bs.Write(id);
  for (u32 i = 0; i < count; ++i) bs.Write(values[i]);
  mPeer->Send(&bs, IMMEDIATE_PRIORITY, RELIABLE_ORDERED, 0, target, false);
}

void CloudServerFramework::OnLeaderMessage(Packet* packet) {
  u8 id = 0;
  u32 values[2] = {};
  u32 count = 0;
  if (!ReadLeaderMessage(packet->data, packet->length, id, values, count)) return;
  const u32 own = u32(mKnownServers.size());
  switch (id) {
    case ID_CLOUD_SERVER_TO_SERVER_NOTIFY_SOY_UN_LEADER: {
      const u32 theirs = values[0];
      if (!mLeader) {
        SendLeader(ID_CLOUD_SERVER_TO_SERVER_RESPONSE_NO_SOY_UN_LEADER, packet->guid, nullptr, 0);
        return;
      }
      const u32 answer[2] = {theirs, own};
      SendLeader(ID_CLOUD_SERVER_TO_SERVER_RESPONSE_SOY_UN_LEADER, packet->guid, answer, 2);
      if (own >= theirs) {
        Restart(mDnsCheck);
        RequestWrite();
        UpdateAllDns();
        mOtherLeader = SystemAddress();
      } else if (mState == 15) {
        mState = 16;
        mOtherLeader = SystemAddress();
      }
      return;
    }
    case ID_CLOUD_SERVER_TO_SERVER_RESPONSE_SOY_UN_LEADER:
      if (mContactState != 4) return;
      // The responder's own count against what this server sent (its echo is not trusted).
      if (values[1] >= mSentKnownCount) {
        mState = 16;
      } else if (mLeader) {
        RequestWrite();
        UpdateAllDns();
      }
      mOtherLeader = SystemAddress();
      mContactState = 0;
      return;
    case ID_CLOUD_SERVER_TO_SERVER_RESPONSE_NO_SOY_UN_LEADER:
      if (mContactState != 4) return;
      if (mLeader) {
        RequestWrite();
        UpdateAllDns();
        Restart(mDnsCheck);
      }
      mOtherLeader = SystemAddress();
      mContactState = 0;
      return;
    default:
      return;
  }
}

void CloudServerFramework::OnGetResponse(Packet* packet) {
  CloudQueryResult result;
  if (!mCloudClient->OnGetResponse(&result, packet)) return;
  const RakNetGUID self = mPeer->GetMyGUID();
  if (packet->guid == self) {
    mQueryPending = false;
    bool refresh = false;
    if (Expired(mCountRefresh)) {
      Restart(mCountRefresh);
      refresh = true;
    }
    std::vector<SystemAddress> addresses;
    for (const CloudQueryRow& row : result.rowsReturned) {
      if (row.key.primaryKey != kCountKey || !row.clientSystemAddress.IsAssigned()) continue;
      addresses.push_back(row.clientSystemAddress);
      if (row.clientGUID == self) continue;
      if (!IsKnown(row.clientSystemAddress) && mKnownServers.size() < kMaxKnownServers)
        mKnownServers.push_back({row.clientGUID, row.clientSystemAddress, 0, 0});
      if (refresh) {
        CloudQuery query;
        query.keys.push_back(CloudKey{kCountKey, 0});
        mCloudClient->Get(query, row.clientGUID);
        if (mAsked.size() < kMaxKnownServers) mAsked.push_back({row.clientSystemAddress, row.clientGUID});
      }
    }
    ReportCounts(result);
    if (mWriteAwaitsCounts) {
      if (mLeader) WriteDirectory(packet->systemAddress, addresses);
      mWriteAwaitsCounts = false;
    } else if (mLeader && mState == 15 && !mWriteRequested && !SameServers(addresses)) {
      // A server whose row reached the mesh after the last write (it posts once authenticated, a
      // moment after it joined) is listed at once rather than at the next period.
      RequestWrite();
    }
    return;
  }
  for (size_t i = 0; i < mAsked.size(); ++i) {
    if (mAsked[i].guid != packet->guid) continue;
    for (const CloudQueryRow& row : result.rowsReturned)
      if (row.key.primaryKey == kCountKey && row.clientGUID != self && row.clientSystemAddress.IsAssigned() &&
          !IsKnown(row.clientSystemAddress) && mKnownServers.size() < kMaxKnownServers)
        mKnownServers.push_back({row.clientGUID, row.clientSystemAddress, 0, 0});
    mAsked.erase(mAsked.begin() + long(i));
    return;
  }
}

bool CloudServerFramework::SameServers(const std::vector<SystemAddress>& addresses) const {
  if (addresses.size() != mDirectory.mAddresses.size()) return false;
  for (const SystemAddress& a : addresses)
    if (!mDirectory.Contains(a)) return false;
  return true;
}

void CloudServerFramework::ReportCounts(const CloudQueryResult& result) {
  // Said when it changes: what the operator (and the mesh's program test) sees of the others.
  std::string text;
  u32 servers = 0;
  for (const CloudQueryRow& row : result.rowsReturned) {
    u32 v[5] = {};
    if (row.key.primaryKey != kCountKey || !ReadCounts(row.data.data(), u32(row.data.size()), v)) continue;
    char line[160];
    std::snprintf(line, sizeof line, " %s zone %u max %u players %u proxies %u locked %u;",
                  row.clientSystemAddress.ToString(true), v[0], v[1], v[2], v[3], v[4]);
    text += line;
    ++servers;
  }
  if (text == mLastCounts) return;
  mLastCounts = text;
  ServerPrintf("CloudServer: counts of %u servers:%s\n", servers, text.c_str());
  std::fflush(stdout);
}

void CloudServerFramework::WriteDirectory(const SystemAddress& from, const std::vector<SystemAddress>& addresses) {
  if (!mHost || !mHost->mCdnClient) return;
  TDataCDN record;
  record.mGuid = mPeer->GetMyGUID();
  record.mAddress = from;
  for (const SystemAddress& a : addresses) record.mAddresses.push_back(a);
  static u8 buffer[kMaxDirectoryBytes];
  const u32 bytes = record.Serialize(buffer, kMaxDirectoryBytes);
  if (!bytes) return;
  mDirectory = record;
  bool first = true;
  for (u32 i = 0; i < mHost->mCdnDynDns.size(); ++i) {
    char file[CDN_Http::kResourceChars];
    ExpandedFile(i, file, sizeof file);
    if (!file[0]) continue;
    CDN_Http::TQuery* query = mHost->mCdnClient->Upload(file, buffer, bytes);
    if (!query) continue;
    mWrites.push_back(query);
    if (first) {
      mWriteRequest = query;
      mWriteDate = record.mTime.ToSeconds();
      first = false;
    }
  }
}

void CloudServerFramework::ReadDirectory() {
  if (!mHost || !mHost->mCdnClient || mHost->mCdnDynDns.empty()) return;
  char file[CDN_Http::kResourceChars];
  ExpandedFile(0, file, sizeof file);
  if (!file[0]) return;
  mReadRequest = mHost->mCdnClient->Download(file);
  if (mResolver && !mDynDns.empty() && !mResolver->IsResolving()) mResolver->StartResolve(mDynDns[0].name);
}

void CloudServerFramework::OnCDNResult(CDN_Http* cdn, CDN_Http::TResultCDN* result) {
  (void)cdn;
  if (!result) return;
  CDN_Http::TQuery* query = result->mQuery;
  bool mine = false;
  for (size_t i = 0; i < mWrites.size(); ++i)
    if (mWrites[i] == query) {
      mWrites.erase(mWrites.begin() + long(i));
      mine = true;
      break;
    }
  switch (result->mStatus) {
    case CDN_Http::eStatus_UploadOk:
      if (query && query == mWriteRequest) {
        mLeaderTime = mWriteDate;
        mWriteRequest = nullptr;
        ServerPrintf("CloudServer: directory \"%s\" written: leader %s, %u servers\n", result->mResource,
                    mDirectory.mGuid.ToString(), mDirectory.mAddresses.size());
        std::fflush(stdout);
      }
      return;
    case CDN_Http::eStatus_UploadFailed:
      if (!mine && query != mWriteRequest) return;
      if (query == mWriteRequest) mWriteRequest = nullptr;
      if (mLeader) RequestWrite();
      return;
    case CDN_Http::eStatus_IpKnown:
      if (!query || query != mIpRequest) return;
      if (mState == 11) {
        if (IsOwnIpText(result->mData, result->mLength)) {
          for (u32 i = 0; i < result->mLength; ++i) mOwnIp[i] = char(result->mData[i]);
          mOwnIp[result->mLength] = '\0';
          mState = 13;
        } else {
          ServerErrorf("CloudServer: the own-address answer is not an IPv4 text of at most %u characters\n",
                       kMaxOwnIpChars);
          mState = 10;
        }
      }
      mIpRequest = nullptr;
      return;
    case CDN_Http::eStatus_IpFailed:
      if (!query || query != mIpRequest) return;
      if (mState == 11) mState = 10;
      mIpRequest = nullptr;
      return;
    case CDN_Http::eStatus_DownloadOk: {
      if (!query || query != mReadRequest) return;
      mReadDirectory.Deserialize(result->mData, result->mLength);
      if (mState == 15) {
        const u64 readDate = mReadDirectory.mTime.ToSeconds();
        if (mLeader && mReadDirectory.mGuid.IsAssigned() && mLeaderTime != 0 && readDate > mLeaderTime &&
            mReadDirectory.mGuid != mPeer->GetMyGUID()) {
          mOtherLeader = mReadDirectory.mAddress;
          mContactState = 0;
        }
        if (mOwnAddress.IsAssigned()) {
          if (mReadDirectory.Contains(mOwnAddress)) mMissingCount = 0;
          else ++mMissingCount;
        }
      }
      if (mState == 4) mState = 5;
      Restart(mReadLimit);
      mReadRequest = nullptr;
      return;
    }
    case CDN_Http::eStatus_DownloadFailed:
      if (!query || query != mReadRequest) return;
      if (mState == 4) mState = 5;
      mReadRequest = nullptr;
      return;
    default:
      return;
  }
}

void CloudServerFramework::StartOwnIp() {
  if (mHost && mHost->mCdnClient) mIpRequest = mHost->mCdnClient->GetIp();
}

void CloudServerFramework::Update(RakPeer* peer) {
  if (mUnsupported || !mCloudServer || !peer) return;
  if (mResolver) mResolver->Update();
  switch (mState) {
    case 1:
      Reset();
      mState = 3;
      break;
    case 2:
      if (Expired(mRetryWait)) {
        Restart(mRetryWait);
        mState = 3;
      }
      break;
    case 3:
      ReadDirectory();
      mState = 4;
      Restart(mState4Limit);
      break;
    case 4:
      if (Expired(mState4Limit)) {
        mState = 5;
        if (mDeleteOldRead && mReadRequest && mHost && mHost->mCdnClient) {
          mHost->mCdnClient->DestroyQuery(mReadRequest);
          mReadRequest = nullptr;
        }
        Restart(mState4Limit);
      }
      break;
    case 5: {
      if (Expired(mLeaderlessLimit) && mCandidates.empty()) {
        mState = 12;
        break;
      }
      if (mReadDirectory.mGuid.IsAssigned() &&
          (mCandidates.empty() || mReadDirectory.mTime.ToSeconds() != mDirectory.mTime.ToSeconds() ||
           mReadDirectory.mGuid != mDirectory.mGuid || mReadDirectory.mAddress != mDirectory.mAddress)) {
        mDirectory = mReadDirectory;
        mCandidates.clear();
        for (const SystemAddress& a : mDirectory.mAddresses) mCandidates.push_back(a);
      }
      u32 resolved = 0;
      if (!mDynDns.empty() && mResolver && mResolver->GetResolved(&resolved)) {
        const SystemAddress byName(resolved, OwnPort());
        bool present = false;
        for (const SystemAddress& a : mCandidates) present = present || a == byName;
        if (!present) mCandidates.push_back(byName);
      }
      if (mOwnAddressSeen.IsAssigned()) RemoveCandidate(mOwnAddressSeen);
      mState = 6;
      break;
    }
    case 6: {
      if (mLeaderCommand) {
        mLeaderCommand = false;
        mState = 12;
        break;
      }
      if (mCandidates.empty()) {
        mState = 2;
        Restart(mRetryWait);
        break;
      }
      const u32 pick = mCandidates.size() == 1 ? 0 : u32(std::rand()) % u32(mCandidates.size());
      const SystemAddress target = mCandidates[pick];
      char host[32];
      target.ToString(false, host, sizeof host);
      const ConnectionAttemptResult r = peer->Connect(host, target.port, nullptr, 0, nullptr, 0, 12, 500);
      if (r == CONNECTION_ATTEMPT_STARTED) {
        mCandidate = target;
        mPending.push_back(target);
        mState = 7;
        Restart(mState7Limit);
      } else if (r == ALREADY_CONNECTED_TO_ENDPOINT) {
        const RakNetGUID guid = peer->GetGuidFromSystemAddress(target);
        if (guid == peer->GetMyGUID()) {
          mOwnAddressSeen = target;
          peer->CloseConnection(target, true);
          mState = 2;
          Restart(mRetryWait);
        } else {
          mCandidate = target;
          mPending.push_back(target);
          mState = 7;
          Restart(mState7Limit);
          StartAuthentication(target, guid);
        }
      } else {
        mState = 2;
        Restart(mRetryWait);
      }
      break;
    }
    case 7:
      if (Expired(mState7Limit)) mState = 16;
      break;
    case 8:
      if (Expired(mState8Limit)) mState = 16;
      break;
    case 9:
      PostCounts();
      if (mLeader) RequestWrite();
      if (mAuthentication) mAuthentication->SetAnswering(true);
      mState = 14;
      break;
    case 10:
      if (!mOwnIp[0]) {
        if (!RakNetEnvironment::IsLocal()) {
          StartOwnIp();
          mState = 11;
          Restart(mState11Limit);
          break;
        }
        SetOwnIpFromPeer();
      }
      mState = 13;
      break;
    case 11:
      if (Expired(mState11Limit)) mState = 16;
      break;
    case 12:
      SetLeader(true, peer->GetMyGUID());
      mLeaderTime = 0;
      UpdateAllDns();
      mState = 10;
      break;
    case 13: {
      SystemAddress own;
      own.FromString(mOwnIp);
      own.port = OwnPort();
      mOwnAddress = own;
      mCloudServer->SetOwnAddress(own);
      mOwnAddressGiven = true;
      mState = 9;
      break;
    }
    case 14:
      Restart(mBalancingDelay);
      Restart(mReadLimit);
      mMissingCount = 0;
      mBalancingPending = true;
      Restart(mDnsCheck);
      mState = 15;
      break;
    case 15:
      RunningSteps();
      break;
    case 16:
      mState = 1;
      break;
    default:
      mState = 1;
      break;
  }
  LoadConfig();
  if (mWriteRequested && Expired(mWriteDelay)) {
    CloudQuery query;
    query.keys.push_back(CloudKey{kCountKey, 0});
    mCloudClient->Get(query, peer->GetMyGUID());
    mWriteAwaitsCounts = true;
    mWriteRequested = false;
  }
  DynDnsUpkeep();
}

void CloudServerFramework::RunningSteps() {
  RakPeer* peer = mPeer;
  if (Expired(mDnsCheck)) {
    u32 resolved = 0;
    if (mLeader && !mDynDns.empty() && mOwnIp[0] && mResolver && mResolver->GetResolved(&resolved)) {
      SystemAddress own;
      own.FromString(mOwnIp);
      if (resolved != own.address) {
        mOtherLeader = SystemAddress(resolved, peer->GetMyBoundAddress(0).port);
        mContactState = 0;
      }
    }
    if (mResolver && !mDynDns.empty() && !mResolver->IsResolving()) mResolver->StartResolve(mDynDns[0].name);
    Restart(mDnsCheck);
  }
  if (Expired(mLeaderWritePeriod)) {
    if (mLeader) RequestWrite();
    Restart(mLeaderWritePeriod);
  }
  if (Expired(mCountPoll)) {
    if (!mQueryPending) {
      CloudQuery query;
      query.keys.push_back(CloudKey{kCountKey, 0});
      mCloudClient->Get(query, peer->GetMyGUID());
      mQueryPending = true;
    }
    KnownServersUpkeep();
    Restart(mCountPoll);
  }
  if (Expired(mReadPeriod)) {
    if (mReadRequest && !Expired(mReadLimit)) {
      Restart(mReadPeriod);
    } else {
      if (mReadRequest) {
        mMissingCount = 0;
        if (mDeleteOldRead && mHost && mHost->mCdnClient) mHost->mCdnClient->DestroyQuery(mReadRequest);
        mReadRequest = nullptr;
      }
      ReadDirectory();
      Restart(mReadLimit);
      Restart(mReadPeriod);
    }
  }
  if (mBalancingPending && Expired(mBalancingDelay)) {
    mCloudServer->SetBalancing(true);
    mBalancingPending = false;
  }
  if (mMissingCount > 3) {
    mState = 16;
    return;
  }
  if (mOtherLeader.IsAssigned()) LeaderContact();
}

void CloudServerFramework::KnownServersUpkeep() {
  RakPeer* peer = mPeer;
  for (size_t i = 0; i < mKnownServers.size();) {
    TExternalServers& s = mKnownServers[i];
    const ConnectionState state = peer->GetConnectionState(s.address);
    if (state == IS_DISCONNECTING || state == IS_SILENTLY_DISCONNECTING || state == IS_DISCONNECTED ||
        state == IS_NOT_CONNECTED) {
      if (++s.connectionRetries > 9) {
        mKnownServers.erase(mKnownServers.begin() + long(i));
        continue;
      }
      ConnectTo(s.address);
    } else if (state == IS_CONNECTED) {
      s.connectionRetries = 0;
      const RakNetGUID guid = peer->GetGuidFromSystemAddress(s.address);
      if (guid.IsAssigned()) s.guid = guid;
      const CloudServer::TRemoteServer* remote = mCloudServer->FindServer(s.guid);
      if (remote && remote->counter > 10) {
        peer->CloseConnection(s.address, true);
      } else if (remote) {
        s.authenticationRetries = 0;
      } else if (++s.authenticationRetries > 9) {
        mKnownServers.erase(mKnownServers.begin() + long(i));
        continue;
      } else {
        Challenge(s.guid);
      }
    }
    ++i;
  }
}

void CloudServerFramework::LeaderContact() {
  RakPeer* peer = mPeer;
  if (!mLeader) {
    mOtherLeader = SystemAddress();
    mContactState = 0;
    return;
  }
  switch (mContactState) {
    case 0: {
      // Where the other leader listens: a name found by DNS carries this server's own port, a
      // directory the leader's own (servers of one machine listen on different ports).
      if (!mOtherLeader.port) mOtherLeader.port = OwnPort();
      const ConnectionState state = peer->GetConnectionState(mOtherLeader);
      if (state == IS_PENDING || state == IS_CONNECTING) return;
      if (state != IS_CONNECTED) {
        char host[32];
        mOtherLeader.ToString(false, host, sizeof host);
        const ConnectionAttemptResult r = peer->Connect(host, mOtherLeader.port, nullptr, 0, nullptr, 0, 12, 500);
        if (r == ALREADY_CONNECTED_TO_ENDPOINT) {
          peer->CloseConnection(mOtherLeader, true);
          Arm(mContactTimeOut, 3000);
          mContactState = 1;
          return;
        }
      }
      mContactState = 2;
      Arm(mContactTimeOut, 20000);
      return;
    }
    case 1:
      if (Expired(mContactTimeOut)) mContactState = 0;
      return;
    case 2:
      if (Expired(mContactTimeOut)) {
        mContactState = 5;
      } else if (peer->GetConnectionState(mOtherLeader) == IS_CONNECTED) {
        // The other leader is asked only once it proved the secret (and took this side's proof).
        const RakNetGUID guid = peer->GetGuidFromSystemAddress(mOtherLeader);
        if (IsAuthenticated(guid)) mContactState = 3;
        else if (mAuthentication && mAuthentication->GetPendingCount() == 0) Challenge(guid);
      }
      return;
    case 3: {
      mSentKnownCount = u32(mKnownServers.size());
      const u32 values[1] = {mSentKnownCount};
      SendLeader(ID_CLOUD_SERVER_TO_SERVER_NOTIFY_SOY_UN_LEADER, peer->GetGuidFromSystemAddress(mOtherLeader), values, 1);
      mContactState = 4;
      Arm(mContactTimeOut, 10000);
      return;
    }
    case 4:
      if (Expired(mContactTimeOut)) mContactState = 5;
      return;
    case 5:
      RequestWrite();
      UpdateAllDns();
      mOtherLeader = SystemAddress();
      mContactState = 0;
      return;
    default:
      mContactState = 0;
      return;
  }
}

void CloudServerFramework::DynDnsUpkeep() {
  const u64 now = Now();
  for (TInfoDynDNS& d : mDynDns) {
    if (!d.client) continue;
    const bool retryDue = now - d.retryStart > 20000;
    if (d.needsUpdate && !d.inProgress && (d.forced || retryDue)) {
      if (!mLeader) {
        ClearDynDnsFlags();
      } else if (mOwnIp[0]) {
        d.inProgress = d.client->UpdateHostIP(d.name, mOwnIp, mHost ? mHost->mDynDns.mPassword.c_str() : "");
        // One that could not start is done at once: its result is read below.
        if (!d.inProgress && d.client->IsCompleted()) d.inProgress = true;
        d.needsUpdate = false;
      }
      d.retryStart = now;
      d.forced = false;
    }
    d.client->Update();
    if (!d.inProgress) continue;
    if (&d == &mDynDns[0]) Restart(mDnsCheck);
    if (!d.client->IsCompleted()) continue;
    d.inProgress = false;
    if (d.client->WasSuccessful()) continue;
    const s32 code = d.client->GetResultCode();
    if (code == DynDNS::kResultBadAuth || code == DynDNS::kResultRefusedName) {
      ServerErrorf("CloudServer: the dynamic-DNS service refuses \"%s\" (%d); the name is no longer updated\n",
                   d.name, code);
      delete d.client;
      d.client = nullptr;
    } else if (mLeader) {
      d.needsUpdate = true;
      d.retryStart = now;
    }
  }
}

void CloudServerFramework::ProcessCommand(const char* text) {
  if (!text || !mCloudServer) return;
  if (sal::StrICmp(text, "leader") == 0) {
    mLeaderCommand = true;
  } else if (sal::StrICmp(text, "join") == 0) {
    mState = 1;
  } else if (sal::StrICmp(text, "SHUTDOWN") == 0 || sal::StrICmp(text, "lock") == 0) {
    mLocked = 1;
    PostCounts();
    SetColumn("locked", 1);
  } else if (sal::StrICmp(text, "unlock") == 0) {
    mLocked = 0;
    PostCounts();
    SetColumn("locked", 0);
  } else if (sal::StrICmp(text, "WRITEDNS") == 0) {
    if (mLeader) UpdateAllDns();
  } else if (sal::StrICmp(text, "WRITECDN") == 0) {
    if (mLeader) RequestWrite();
  } else if (sal::StrICmp(text, "CDNLOGLEVEL6") == 0 || sal::StrICmp(text, "CDNLOGLEVEL7") == 0 ||
             sal::StrICmp(text, "CDNLOGLEVEL0") == 0) {
    if (mHost && mHost->mCdnClient) mHost->mCdnClient->SetLogLevel(text[11] - '0');
  } else if (sal::StrICmp(text, "DELETEOLDCDN") == 0) {
    mDeleteOldRead = !mDeleteOldRead;
  }
}

}  // namespace qoz::gut
