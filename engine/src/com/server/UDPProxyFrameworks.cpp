#include "com/server/UDPProxyFrameworks.h"

#include <cstdio>

#include "com/kit/MessageIdentifiers.h"
#include "com/server/CRakNetServerModule.h"
#include "com/server/CloudServerFramework.h"
#include "com/server/ServerLog.h"
#include "com/server/StatisticsServerFramework.h"
#include "sal/crt.h"

namespace qoz::gut {
namespace {

using namespace com::kit;

void AddServerType(CRakNetServerModule* host, u32 bits) {
  if (!host || !host->mStatisticsServer) return;
  host->mStatisticsServer->AddServerTypeBits(bits);
  const com::kit::Statistics_Server* plugin = host->mStatisticsServer->GetPlugin();
  host->mStatisticsServer->SetIntColumn("servertype", plugin ? plugin->GetOptions() : bits);
}

void SetColumn(CRakNetServerModule* host, const char* name, s64 value) {
  if (host && host->mStatisticsServer) host->mStatisticsServer->SetIntColumn(name, value);
}

template <class T>
void Drop(RakPeer* peer, T*& plugin) {
  if (!plugin) return;
  if (peer) peer->DetachPlugin(plugin);
  delete plugin;
  plugin = nullptr;
}

bool IsConnectionFailure(u8 id) {
  return id == ID_REMOTE_SYSTEM_REQUIRES_PUBLIC_KEY || id == ID_OUR_SYSTEM_REQUIRES_SECURITY ||
         id == ID_PUBLIC_KEY_MISMATCH || id == ID_CONNECTION_ATTEMPT_FAILED || id == ID_NO_FREE_INCOMING_CONNECTIONS ||
         id == ID_CONNECTION_BANNED || id == ID_INVALID_PASSWORD || id == ID_INCOMPATIBLE_PROTOCOL_VERSION ||
         id == ID_IP_RECENTLY_CONNECTED;
}

}  // namespace

// ---- the coordinator ----

void UDPProxyCoordinatorFramework::Init(RakPeer* peer, CRakNetServerModule* host) {
  SampleFramework::Init(peer, host);
  if (mUnsupported || !peer || !host) return;
  std::string secret, why;
  if (!CloudServerFramework::ReadSecretFile(host->mProxySecretFile.c_str(), secret, why)) {
    ServerErrorf("UDPProxyCoordinator: %s: no proxy server can log in\n", why.c_str());
    mUnsupported = 1;
    return;
  }
  mPlugin = new UDPProxyCoordinator();
  peer->AttachPlugin(mPlugin);
  mPlugin->SetListener(this);
  mPlugin->SetRemoteLoginPassword(secret);
  AddServerType(host, kServerTypeProxyCoordinator);
}

void UDPProxyCoordinatorFramework::Shutdown(RakPeer* peer) { Drop(peer, mPlugin); }

void UDPProxyCoordinatorFramework::OnServersChanged() {
  ServerPrintf("UDPProxyCoordinator: %u proxy servers\n", GetServerCount());
  std::fflush(stdout);
  if (mHost && mHost->mCloudServer) mHost->mCloudServer->PublishCounts(mPeer);
}

// ---- NAT punch-through ----

void NatPunchthroughServerFramework::Init(RakPeer* peer, CRakNetServerModule* host) {
  SampleFramework::Init(peer, host);
  if (mUnsupported || !peer) return;
  mPlugin = new NatPunchthroughServer();
  peer->AttachPlugin(mPlugin);
}

void NatPunchthroughServerFramework::Shutdown(RakPeer* peer) { Drop(peer, mPlugin); }

// ---- NAT type detection ----

void NatTypeDetectionServerFramework::Init(RakPeer* peer, CRakNetServerModule* host) {
  SampleFramework::Init(peer, host);
  if (mUnsupported || !peer || !host) return;
  // The detection answers from a second address of the machine: one address cannot tell the kinds
  // of router apart.
  if (host->mPrincipalIpIndex == host->mSecundaryIpIndex || host->GetLocalAddressCount() < 2 ||
      host->mSecundaryIpIndex >= host->GetLocalAddressCount()) {
    ServerPrintf("NatTypeDetectionServer: needs two distinct local addresses (indexes %u and %u of %u); not started\n",
                unsigned(host->mPrincipalIpIndex), unsigned(host->mSecundaryIpIndex), host->GetLocalAddressCount());
    mUnsupported = 1;
    return;
  }
  mPlugin = new NatTypeDetectionServer(host->GetLocalAddress(host->mSecundaryIpIndex));
  peer->AttachPlugin(mPlugin);
  AddServerType(host, kServerTypeNatTypeDetection);
}

void NatTypeDetectionServerFramework::Shutdown(RakPeer* peer) { Drop(peer, mPlugin); }

void NatTypeDetectionClientFramework::Init(RakPeer* peer, CRakNetServerModule* host) {
  SampleFramework::Init(peer, host);
  if (mUnsupported || !peer || !host) return;
  mPlugin = new NatTypeDetectionClient();
  peer->AttachPlugin(mPlugin);
  mTargets.clear();
  for (u32 i = 0; i < host->mNatDetectionServers.size() && mTargets.size() < kTargetCount; ++i)
    mTargets.push_back(host->mNatDetectionServers[i]);
  mState = kIdle;
  mNext = 0;
}

void NatTypeDetectionClientFramework::Shutdown(RakPeer* peer) { Drop(peer, mPlugin); }

void NatTypeDetectionClientFramework::Update(RakPeer* peer) {
  if (!mPlugin || !peer || mState >= kAllDone) return;
  if (mNext >= mTargets.size()) {
    mState = kAllDone;
    return;
  }
  mState = kConnecting;
  mTarget = mTargets[mNext++];
  char host[32];
  mTarget.ToString(false, host, sizeof host);
  // An attempt that cannot start brings no packet: without this the walk would stop at that target.
  const ConnectionAttemptResult r = peer->Connect(host, mTarget.port, nullptr, 0, nullptr, 0, 12, 500);
  if (r == ALREADY_CONNECTED_TO_ENDPOINT) mState = mPlugin->DetectNATType(mTarget) ? kDetecting : kNextServer;
  else if (r != CONNECTION_ATTEMPT_STARTED) mState = kNextServer;
}

void NatTypeDetectionClientFramework::ProcessPacket(RakPeer* peer, Packet* packet) {
  if (!mPlugin || !packet || !packet->length) return;
  const u8 id = packet->data[0];
  if (IsConnectionFailure(id)) {
    if (packet->systemAddress == mTarget) mState = kNextServer;
  } else if (id == ID_CONNECTION_REQUEST_ACCEPTED && packet->systemAddress == mTarget) {
    mState = mPlugin->DetectNATType(mTarget) ? kDetecting : kNextServer;
  } else if ((id == ID_DISCONNECTION_NOTIFICATION || id == ID_CONNECTION_LOST) && mState == kDetecting &&
             packet->systemAddress == mTarget) {
    // The target went before it answered: no result will come from it.
    mState = kNextServer;
  } else if (id == ID_NAT_TYPE_DETECTION_RESULT && packet->systemAddress == mTarget) {
    mState = kNextServer;
    if (peer) peer->CloseConnection(mTarget, true);
  }
}

// ---- the proxy server ----

void UDPProxyServerFramework::Init(RakPeer* peer, CRakNetServerModule* host) {
  SampleFramework::Init(peer, host);
  if (mUnsupported || !peer || !host) return;
  std::string why;
  if (!CloudServerFramework::ReadSecretFile(host->mProxySecretFile.c_str(), mSecret, why)) {
    ServerErrorf("UDPProxyServer: %s: it cannot log into a coordinator\n", why.c_str());
    mUnsupported = 1;
    return;
  }
  mStatistics.Start(5000, 5);
  mPlugin = new UDPProxyServer(host->GetLocalAddress(host->mPrincipalIpIndex));
  mPlugin->SetLoginHandler(this);
  mPlugin->SetMaxForwardings(host->mMaxForwardingEntries);
  peer->AttachPlugin(mPlugin);
  for (const CRakNetServerModule::TDynDns_CDN& entry : host->mCdnDynDns) {
    auto* client = new CDNCloudClientPlugin();
    peer->AttachPlugin(client);
    client->Configure(entry.cdnFile.c_str(), entry.dnsName.c_str(), entry.port, host->mCdn, host->mDynDns, this);
    mCdnClients.push_back(client);
  }
  AddServerType(host, kServerTypeProxyServer);
  SetColumn(host, "numplayers", mPlugin->GetForwardingCount());
  SetColumn(host, "locked", 0);
  SetColumn(host, "downbetweenplayers", 0);
  SetColumn(host, "upbetweenplayers", 0);
  mState = host->mCloudServer ? 0 : 1;
}

void UDPProxyServerFramework::Shutdown(RakPeer* peer) {
  for (CDNCloudClientPlugin*& client : mCdnClients) Drop(peer, client);
  mCdnClients.clear();
  if (mPlugin && mHost && mHost->mUdpProxyCoordinator && mHost->mUdpProxyCoordinator->GetPlugin())
    mHost->mUdpProxyCoordinator->GetPlugin()->RemoveServer(mPlugin);
  Drop(peer, mPlugin);
}

void UDPProxyServerFramework::PublishPlayers() {
  if (mPlugin) SetColumn(mHost, "numplayers", mPlugin->GetForwardingCount());
}

void UDPProxyServerFramework::Update(RakPeer* peer) {
  if (!mPlugin || !peer || !mHost) return;
  switch (mState) {
    case 0:
      if (mHost->mCloudServer && mHost->mCloudServer->Ready()) mState = 1;
      break;
    case 1:
      // The coordinator of this very process takes the proxy server without the network.
      if (mHost->mUdpProxyCoordinator && mHost->mUdpProxyCoordinator->GetPlugin()) {
        mHost->mUdpProxyCoordinator->GetPlugin()->AddServer(mPlugin);
        mHost->mUdpProxyCoordinator->OnServersChanged();
      }
      mState = 2;
      break;
    case 2:
      if (!mCdnClients.empty()) mCdnClients[0]->Start(false, false);
      mState = 3;
      break;
    case 4:
      if (mStatistics.HasExpired()) {
        PublishPlayers();
        mStatistics.Restart();
      }
      break;
    default:
      break;
  }
}

void UDPProxyServerFramework::OnCloudConnResults(CDNCloudClientPlugin* plugin, const std::vector<TCloudConnResult>& rows) {
  if (mState != 3 && mState != 4) return;
  RakPeer* peer = mPeer;
  for (const TCloudConnResult& row : rows) {
    if (row.zone != mHost->mZone || !row.address.IsAssigned()) continue;
    const ConnectionState state = peer->GetConnectionState(row.address);
    if (state > IS_CONNECTED) {
      char host[32];
      row.address.ToString(false, host, sizeof host);
      peer->Connect(host, row.address.port, nullptr, 0, nullptr, 0, 12, 500);
    } else if (state == IS_CONNECTED) {
      const RakNetGUID guid = peer->GetGuidFromSystemAddress(row.address);
      if (guid.IsAssigned() && guid != peer->GetMyGUID() && !mPlugin->IsLoggedInto(guid) &&
          !mPlugin->IsLoggingInto(guid))
        mPlugin->LoginToCoordinator(guid, mSecret);
    }
  }
  if (!mCdnClients.empty() && plugin == mCdnClients[0]) {
    if (mState == 3)
      for (size_t i = 1; i < mCdnClients.size(); ++i) mCdnClients[i]->Start(false, false);
    mState = 4;
  }
}

void UDPProxyServerFramework::OnCoordinatorLogin(const RakNetGUID& coordinator, bool accepted) {
  ServerPrintf("UDPProxyServer: %s into the coordinator %s\n", accepted ? "logged in" : "refused",
              mPeer ? mPeer->GetSystemAddressFromGuid(coordinator).ToString(true) : "?");
  std::fflush(stdout);
  PublishPlayers();
}

void UDPProxyServerFramework::ProcessCommand(const char* text) {
  if (!mPlugin || !text) return;
  const bool was = mPlugin->IsLocked();
  if (sal::StrICmp(text, "SHUTDOWN") == 0 || sal::StrICmp(text, "lock") == 0) mPlugin->SetLocked(true);
  else if (sal::StrICmp(text, "unlock") == 0) mPlugin->SetLocked(false);
  if (was != mPlugin->IsLocked()) SetColumn(mHost, "locked", mPlugin->IsLocked() ? 1 : 0);
}

void UDPProxyServerFramework::DescribeWait(char* out, u32 size) const {
  sal::SPrintf(out, s32(size), "%u forwardings", unsigned(mPlugin ? mPlugin->GetForwardingCount() : 0));
}

bool UDPProxyServerFramework::CanClose() { return !mPlugin || mPlugin->GetForwardingCount() == 0; }

}  // namespace qoz::gut
