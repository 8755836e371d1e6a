#include "com/kit/CDNCloudClientPlugin.h"

#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakNetEnvironment.h"
#include "qot/random.h"
#include "sal/clock.h"

namespace qoz::com::kit {

namespace {

constexpr s32 kRetryMs = 3000, kAnswerMs = 3000, kReconnectMs = 3000, kRefreshMs = 10000, kListMs = 10000,
              kConnectMs = 10000;
constexpr u32 kNameChars = 512;

u64 EngineClock() { return sal::GetTimeMs(); }

std::vector<char> Copy(const char* text) {
  const char* t = text ? text : "";
  std::vector<char> out;
  for (u32 i = 0; t[i] && i < kNameChars - 1; ++i) out.push_back(t[i]);
  out.push_back(0);
  return out;
}

bool IsRefusal(u8 id) {
  switch (id) {
    case ID_REMOTE_SYSTEM_REQUIRES_PUBLIC_KEY:
    case ID_OUR_SYSTEM_REQUIRES_SECURITY:
    case ID_PUBLIC_KEY_MISMATCH:
    case ID_CONNECTION_ATTEMPT_FAILED:
    case ID_ALREADY_CONNECTED:
    case ID_NO_FREE_INCOMING_CONNECTIONS:
    case ID_CONNECTION_BANNED:
    case ID_INVALID_PASSWORD:
    case ID_INCOMPATIBLE_PROTOCOL_VERSION:
    case ID_IP_RECENTLY_CONNECTED:
      return true;
    default:
      return false;
  }
}

}  // namespace

CDNCloudClientPlugin::CDNCloudClientPlugin() : mListFile(1, 0), mFallbackHost(1, 0), mClock(&EngineClock) {
  mRetryWait.Start(kRetryMs, 5);
  mAnswerWait.Start(kAnswerMs, 5);
  mReconnectWait.Start(kReconnectMs, 5);
  mRefresh.Start(kRefreshMs, 5);
  mListWait.Start(kListMs, 1);
  mConnectWait.Start(kConnectMs, 1);
}

CDNCloudClientPlugin::~CDNCloudClientPlugin() {
  if (RakPeer* peer = mCloud.GetRakPeerInterface()) peer->DetachPlugin(&mCloud);
  delete mCdn;
}

void CDNCloudClientPlugin::Arm(qot::TTimeOut& timer) {
  timer.Restart();
  timer.mStart = mClock();
}

bool CDNCloudClientPlugin::Expired(qot::TTimeOut& timer) { return timer.HasExpiredAt(mClock()); }

void CDNCloudClientPlugin::Enter(s32 state) {
  mState = state;
  mStateTime = mClock();
}

void CDNCloudClientPlugin::EnsureCdn() {
  if (mCdn) return;
  mCdn = new CDN_Http;
  mCdn->SetConfig(mCdnConfig);
  if (RakPeer* peer = GetRakPeerInterface()) mCdn->SetLogLevel(peer->GetLogLevel());
}

void CDNCloudClientPlugin::Expand(const char* text, char* out, u32 size) const {
  out[0] = 0;
  // A text whose expansion does not fit stays unexpanded, cut to the buffer.
  u32 i = 0;
  for (; text[i] && i + 1 < size; ++i) out[i] = text[i];
  out[i] = 0;
  RakNetEnvironment::Expand(text, out, size);
}

void CDNCloudClientPlugin::Configure(const char* listFile, const char* fallbackHost, u16 fallbackPort,
                                     const CDN_Http::TConfigCDN& cdn, const DynDNS::TConfigDynDNS& dynDns,
                                     ICDNCloudClientListener* listener) {
  mListFile = Copy(listFile);
  mFallbackHost = Copy(fallbackHost);
  mFallbackPort = fallbackPort;
  mCdnConfig = cdn;
  mDynDns = dynDns;
  mListener = listener;
  EnsureCdn();
  mCdn->SetConfig(cdn);
}

void CDNCloudClientPlugin::Start(bool requireFourth, bool acceptFifth) {
  EnsureCdn();
  mRequireFourth = requireFourth;
  mAcceptFifth = acceptFifth;
  if (mState != eIdle) return;
  CloseTarget();
  Enter(eFetchList);
}

void CDNCloudClientPlugin::Stop() {
  Enter(eIdle);
  mTargetAddress = UNASSIGNED_SYSTEM_ADDRESS;
  mTargetGuid = UNASSIGNED_RAKNET_GUID;
}

void CDNCloudClientPlugin::Reset() {
  CloseTarget();
  Enter(eIdle);
}

void CDNCloudClientPlugin::OnAttach() {
  if (RakPeer* peer = GetRakPeerInterface()) peer->AttachPlugin(&mCloud);
}

void CDNCloudClientPlugin::OnDetach() {
  if (RakPeer* peer = mCloud.GetRakPeerInterface()) peer->DetachPlugin(&mCloud);
}

// Closes the connection to the target, when there is one, and forgets the target.
void CDNCloudClientPlugin::CloseTarget() {
  RakPeer* peer = GetRakPeerInterface();
  if (peer && mTargetGuid.IsAssigned()) peer->CloseConnection(mTargetGuid, true, 0, LOW_PRIORITY);
  mTargetAddress = UNASSIGNED_SYSTEM_ADDRESS;
  mTargetGuid = UNASSIGNED_RAKNET_GUID;
}

// The target leaves the list and is forgotten.
void CDNCloudClientPlugin::DropTarget() {
  mList.Remove(mTargetAddress);
  mTargetAddress = UNASSIGNED_SYSTEM_ADDRESS;
  mTargetGuid = UNASSIGNED_RAKNET_GUID;
}

void CDNCloudClientPlugin::Fallback() {
  if (mState != eWaitList) return;
  char host[kNameChars];
  Expand(mFallbackHost.data(), host, sizeof host);
  SystemAddress address;
  if (mFallbackPort != kNoPort && address.FromStringExplicitPort(host, mFallbackPort)) {
    mList.mAddresses.clear();
    mList.mAddresses.push_back(address);
    Enter(eListReady);
    return;
  }
  Enter(eRetryWait);
  Arm(mRetryWait);
}

void CDNCloudClientPlugin::RequestRows() {
  CloudQuery query;
  query.keys.push_back(CloudKey{kRowsKey, 0});
  mCloud.Get(query, mTargetGuid);
  if (mState != eReporting) {
    Arm(mAnswerWait);
    Enter(eWaitRows);
  }
}

void CDNCloudClientPlugin::Update() {
  RakPeer* peer = GetRakPeerInterface();
  switch (mState) {
    case eRetryWait:
      if (Expired(mRetryWait)) Enter(eFetchList);
      break;
    case eFetchList: {
      EnsureCdn();
      char name[kNameChars];
      Expand(mListFile.data(), name, sizeof name);
      // A list query still without an answer is given up: kept, one would pile up every cycle.
      if (mListQuery) mCdn->DestroyQuery(mListQuery);
      mListQuery = mCdn->Download(name);
      Enter(eWaitList);
      Arm(mListWait);
      break;
    }
    case eWaitList:
      if (Expired(mListWait)) {
        Fallback();
        Arm(mListWait);
        Arm(mRetryWait);
      }
      break;
    case eListReady:
      if (mList.mAddresses.empty()) {
        Enter(eRetryWait);
        Arm(mRetryWait);
      } else {
        Enter(eChooseServer);
      }
      break;
    case eReconnectWait:
      if (Expired(mReconnectWait)) {
        DropTarget();
        Enter(eChooseServer);
      }
      break;
    case eChooseServer: {
      if (mList.mAddresses.empty()) {
        Enter(eRetryWait);
        Arm(mRetryWait);
        break;
      }
      const u32 count = mList.mAddresses.size();
      const u32 pick = count == 1 ? 0 : u32(qot::RandomFloat() * float(count)) % count;
      const SystemAddress address = mList.mAddresses[pick];
      char text[32];
      address.ToString(false, text, sizeof text);
      const ConnectionAttemptResult r =
          peer ? peer->Connect(text, address.port, nullptr, 0, nullptr, 0, 12, 500, 0) : INVALID_PARAMETER;
      if (r != CONNECTION_ATTEMPT_STARTED && r != ALREADY_CONNECTED_TO_ENDPOINT) {
        mList.Remove(address);
        break;
      }
      mTargetAddress = address;
      if (r == ALREADY_CONNECTED_TO_ENDPOINT) {
        mTargetGuid = peer->GetGuidFromSystemAddress(address);
        Enter(eConnected);
      } else {
        Enter(eConnecting);
        Arm(mConnectWait);
      }
      break;
    }
    case eConnecting:
      if (Expired(mConnectWait)) {
        DropTarget();
        Enter(eChooseServer);
      }
      break;
    case eConnected:
      mCloud.SendBalanceConfigRequest(mTargetGuid);
      Arm(mAnswerWait);
      Enter(eWaitBalance);
      break;
    case eWaitBalance:
    case eWaitRows:
      if (Expired(mAnswerWait)) {
        if (peer && mTargetGuid.IsAssigned()) peer->CloseConnection(mTargetGuid, true, 0, LOW_PRIORITY);
        Enter(eReconnectWait);
        Arm(mReconnectWait);
        Arm(mAnswerWait);
      }
      break;
    case eReporting:
      if (Expired(mRefresh)) {
        RequestRows();
        Arm(mRefresh);
      }
      break;
    default:
      break;
  }
  if (mCdn) {
    if (CDN_Http::TResultCDN* result = mCdn->GetFirstResult()) {
      HandleResult(result);
      mCdn->DestroyResult(result);
    }
  }
}

void CDNCloudClientPlugin::HandleResult(CDN_Http::TResultCDN* result) {
  if (!mListQuery || result->mQuery != mListQuery) return;
  mListQuery = nullptr;
  if (result->mStatus == CDN_Http::eStatus_DownloadFailed) {
    Fallback();
    return;
  }
  if (result->mStatus != CDN_Http::eStatus_DownloadOk || mState != eWaitList) return;
  char host[kNameChars];
  Expand(mFallbackHost.data(), host, sizeof host);
  mList.Deserialize(result->mData, result->mLength);
  SystemAddress fallback;
  if (mFallbackPort != kNoPort && fallback.FromStringExplicitPort(host, mFallbackPort) && !mList.Contains(fallback))
    mList.mAddresses.push_back(fallback);
  Enter(eListReady);
}

bool CDNCloudClientPlugin::ReadRows(const u8* data, u32 length, bool requireFourth, bool acceptFifth,
                                    std::vector<TCloudConnResult>& out) {
  out.clear();
  CloudQueryResult result;
  if (!cloud::ReadGetResponse(data, length, result)) return false;
  for (const CloudQueryRow& row : result.rowsReturned) {
    if (row.key.primaryKey != kRowsKey || !row.clientSystemAddress.IsAssigned()) continue;
    if (out.size() >= kMaxReportedRows) break;
    TCloudConnResult r;
    r.guid = row.clientGUID;
    r.address = row.clientSystemAddress;
    if (row.data.size() >= 20) {
      BitStream bs(row.data.data(), 20, false);
      bs.Read(r.zone), bs.Read(r.maxPlayers), bs.Read(r.players), bs.Read(r.proxyServers), bs.Read(r.fifth);
    }
    if ((acceptFifth || r.fifth == 0) && (!requireFourth || r.proxyServers != 0)) out.push_back(r);
  }
  return true;
}

PluginReceiveResult CDNCloudClientPlugin::OnReceive(Packet* packet) {
  if (!packet->length) return RR_CONTINUE_PROCESSING;
  const u8 id = packet->data[0];
  const bool fromTarget = packet->systemAddress == mTargetAddress && mTargetAddress.IsAssigned();
  const bool fromTargetGuid = mTargetGuid.IsAssigned() && packet->guid == mTargetGuid;
  if (IsRefusal(id) && mState == eConnecting && fromTarget && packet->wasGeneratedLocally) {
    DropTarget();
    Enter(eChooseServer);
  } else if (id == ID_CONNECTION_REQUEST_ACCEPTED && mState == eConnecting && fromTarget &&
             packet->wasGeneratedLocally) {
    mTargetGuid = packet->guid;
    Enter(eConnected);
  } else if (id == ID_BALANCE_CONFIG_RESPONSE && mState == eWaitBalance && fromTargetGuid) {
    cloud::ReadBalanceConfig(packet->data, packet->length, mBalance);
    RequestRows();
  } else if (((id == ID_BALANCE_CONFIG_NOT_READY && mState == eWaitBalance) ||
              (id == ID_CLOUD_GET_RESPONSE_NOT_READY && mState == eWaitRows)) &&
             fromTargetGuid) {
    if (RakPeer* peer = GetRakPeerInterface()) peer->CloseConnection(mTargetGuid, true, 0, LOW_PRIORITY);
    Enter(eReconnectWait);
    Arm(mReconnectWait);
  } else if ((id == ID_DISCONNECTION_NOTIFICATION || id == ID_CONNECTION_LOST) && fromTargetGuid &&
             mState >= eConnected && packet->wasGeneratedLocally) {
    // The server in hand went away: without this a plug-in that had reported its rows would go on
    // asking a closed connection every 10 s and never look for another server.
    DropTarget();
    Enter(eChooseServer);
  } else if (id == ID_CLOUD_GET_RESPONSE && (mState == eWaitRows || mState == eReporting) && fromTargetGuid) {
    std::vector<TCloudConnResult> rows;
    if (ReadRows(packet->data, packet->length, mRequireFourth, mAcceptFifth, rows)) {
      Enter(eReporting);
      Arm(mRefresh);
      if (mListener) mListener->OnCloudConnResults(this, rows);
    }
  }
  return RR_CONTINUE_PROCESSING;
}

}  // namespace qoz::com::kit
