#include "com/upnp/CUPNP.h"

#include <cstdio>
#include <cstring>

#include "qot/mem/CreateObjects.h"
#include "qot/random.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CEditResRef.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/StrData.h"
#include "sal/device.h"

namespace qoz::qot {

bool SendUPnPAction(qotNetConnectionHttp& connection, const char* url, const char* action, const char* serviceType,
                    const CUPNPPort* port, s32 timeOut, const qotNetConnectionHttp::TResultDelegate& delegate,
                    s32 trace, const void* user, u32 size);

namespace {

CUPNP* gInstance = nullptr;

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return *a == *b;
}

void CopyText(char* out, u32 size, const char* text) {
  std::snprintf(out, size, "%s", text ? text : "");
}

struct TStatusUser {
  u32 mId;
  u32 mService;
};

}  // namespace

void TUrl::Clear() {
  mControlUrl.clear();
  mServiceType.clear();
  mLocalAddresses.clear();
  mNetworkName = "Invalid";
  mNetworkValue = -1;
  mLeaseValue = 1;
  mLeaseKnown = 0;
}

bool TUrl::SameGateway(const TUrl& other) const {
  return mServiceType == other.mServiceType && mControlUrl == other.mControlUrl && mNetworkName == other.mNetworkName;
}

CUPNP* CUPNP::GetInstance() {
  if (!gInstance) gInstance = cfg::CreateObject<CUPNP>(0);
  return gInstance;
}

void CUPNP::DestroyInstance() {
  CUPNP* instance = gInstance;
  gInstance = nullptr;
  if (instance) cfg::DestroyObject(0, instance);
}

CUPNP::CUPNP() = default;

CUPNP::~CUPNP() {
  if (mListening) sal::RemoveConnectionListener(this);
  RemoveTimeOutTask(mDiscoveryTask);
  mConnections.clear();
  mGateways.clear();
  mRequested.clear();
  mOpening.clear();
  mClosing.clear();
  mStale.clear();
  mOpen.clear();
  mListeners.clear();
}

bool CUPNP::Init() {
  mDiscovering = 0;
  mTotal = 0;
  mAddressIndex = 0xFFFF;
  mTrace = 0;
  // The reachability manager stands in for the telephony service that tells the application
  // about connection changes.
  if (!mListening) sal::AddConnectionListener(this);
  mListening = true;
  return true;
}

void CUPNP::AddListener(const TListener& listener) {
  if (!listener.is_null()) mListeners.push_back(listener);
}

void CUPNP::RemoveListener(const TListener& listener) {
  for (u32 i = mListeners.size(); i-- > 0;)
    if (mListeners[i] == listener) mListeners.erase(mListeners.begin() + i);
}

void CUPNP::Report(EResult result, float fraction) {
  const dtl::vector<TListener> listeners = mListeners;
  for (const TListener& l : listeners)
    if (mListeners.contains(l)) l(this, result, fraction);
}

void CUPNP::SetTraceLevel(u16 level) {
  mTrace = level;
  for (dtl::vector<qotNetUPNPPort>* list : {&mRequested, &mOpening, &mClosing, &mStale, &mOpen})
    for (qotNetUPNPPort& p : *list) p->mTrace = level;
}

bool CUPNP::OnWifi() const { return sal::GetConnectionType() == CONNECTION_WIFI; }

void CUPNP::UpdateNetworkRecord() {
  const char* ssid = sal::GetWifiSSID();
  if (mNetwork.mName != (ssid ? ssid : "")) {
    mNetwork.mName = ssid ? ssid : "";
    mNetwork.mValue = -1;
  }
}

void CUPNP::OnConnectionType(s32 type) {
  if (type == CONNECTION_WIFI) {
    CheckNetwork();
  } else {
    Reset();
    mDiscovering = 0;
  }
}

void CUPNP::CheckNetwork() {
  if (!OnWifi()) return;
  UpdateNetworkRecord();
  if (mGateway.mNetworkName == mNetwork.mName && !mStale.empty()) CloseStale();
}

void CUPNP::CloseStale() {
  const dtl::vector<qotNetUPNPPort> stale = mStale;
  mStale.clear();
  for (const qotNetUPNPPort& p : stale)
    if (p->mGateway.SameGateway(mGateway)) {
      mClosing.push_back(p);
      p->SendDeletePortMapping();
    }
}

void CUPNP::Reset() {
  const bool pending = !mRequested.empty() || !mOpening.empty();
  RemoveTimeOutTask(mDiscoveryTask);
  mDiscoveryTask.Reset();
  mConnections.clear();
  mGateways.clear();
  mLocations.clear();
  for (const qotNetUPNPPort& p : mOpen) mStale.push_back(p);
  mOpen.clear();
  if (pending) ClearPending();
}

void CUPNP::ClearPending() {
  mRequested.clear();
  mOpening.clear();
  Report(eResult_Finished, 0.0f);
}

void CUPNP::ReleaseSearch() {
  mConnections.clear();
  for (auto& entry : mGateways)
    for (TIGDdata_service& s : entry.second.mServices) s.mConnection.Reset();
}

void CUPNP::Discover() {
  if (!OnWifi()) {
    if (mDiscovering) {
      ReleaseSearch();
      mGateways.clear();
    }
    mDiscovering = 0;
    return;
  }
  UpdateNetworkRecord();
  if (mDiscovering || mGateway.IsKnown() || mGateway.mNetworkName == mNetwork.mName) return;
  Reset();
  mGateway.Clear();
  mGateway.mNetworkName = mNetwork.mName;
  mGateway.mNetworkValue = mNetwork.mValue;
  mGateway.mLeaseValue = mNetwork.mLeaseValue;
  mGateway.mLeaseKnown = mNetwork.mLeaseKnown;
  mDiscovering = 1;
  mNextId = 0;
  mServicesTaken = 0;
  mLocations.clear();
  mDiscoveryTask = AddTimeOutTask(TTimeOutCallback(this, &CUPNP::OnDiscoveryTimeOut), kDiscoveryMs);
  const dtl::vector<HashStringNS> headers = {HashStringNS("LOCATION"), HashStringNS("ST")};
  for (const char* target : kSearchTargets) {
    THttpRequestDesc desc;
    desc.mUserAgent = "QVA-Qozavia";
    desc.mMaxAttempts = 3;
    desc.mSpare = 1000;
    desc.mTimeOut = 15000;
    desc.mContentType = "application/x-www-form-urlencoded";
    desc.mST = target;
    desc.mMAN = "ssdp:discover";
    desc.mMX = 5;
    qotHttpRequest request;
    qotNetConnectionHttp connection;
    if (StartHttpMCASTRequest(request, mSettings.mSearchUrl.c_str(), desc) &&
        connection.RequestMCAST(request, qotNetConnectionHttp::TResultDelegate(this, &CUPNP::OnSearchResult), mTrace,
                                target, u32(std::strlen(target) + 1), headers))
      mConnections.push_back(connection);
    else
      mLocations[dtl::string(target)];
  }
}

void CUPNP::OnDiscoveryTimeOut(qotNetInt64 id) {
  if (!(id == mDiscoveryTask)) return;
  mDiscoveryTask.Reset();
  FinishDiscovery();
}

void CUPNP::OnSearchResult(qotNetConnectionHttp& connection, qotNetConnectionHttp::EResult result, qotHttpResult* http,
                           void* user) {
  if (!mDiscovering || !user) return;
  const dtl::string target(static_cast<const char*>(user));
  switch (result) {
    case qotNetConnectionHttp::eResult_Connected: connection.Start(); return;
    case qotNetConnectionHttp::eResult_Failed:
    case qotNetConnectionHttp::eResult_TimeOut:
    case qotNetConnectionHttp::eResult_BadResponse: mLocations[target].clear(); break;
    case qotNetConnectionHttp::eResult_Complete: {
      if (mGateway.IsKnown()) return;
      dtl::vector<dtl::string>& list = mLocations[target];
      list.clear();
      res::CResLock lock;
      // The answers are kept whole; what is taken of them is bounded where they are used.
      if (http && http->GetRes(lock)) ReadSearchLocations(lock, 64, list);
      break;
    }
    default: return;
  }
  for (const char* t : kSearchTargets)
    if (!mLocations.contains(dtl::string(t))) return;
  FetchDescriptions();
}

CUPNP::TIGDdata* CUPNP::FindEntry(u32 id) {
  for (auto& entry : mGateways)
    if (entry.second.mId == id) return &entry.second;
  return nullptr;
}

void CUPNP::FetchDescriptions() {
  mConnections.clear();
  u32 opened = 0;
  for (const char* target : kSearchTargets) {
    const dtl::vector<dtl::string>* list = mLocations.get(dtl::string(target));
    if (!list) continue;
    for (const dtl::string& location : *list) {
      if (opened >= mSettings.mMaxLocations) break;
      if (mGateways.contains(location)) continue;
      // A device may name any address: only plain HTTP to an address of this network is asked.
      TUPnPUrl url;
      if (!ParseUPnPUrl(location.c_str(), url) || !IsOnLocalSubnet(url.mAddress)) continue;
      TIGDdata entry;
      entry.mId = mNextId++;
      entry.mLocation = url;
      THttpRequestDesc desc;
      desc.mUserAgent = "QVA-Qozavia";
      desc.mMaxAttempts = 3;
      desc.mSpare = 1000;
      desc.mTimeOut = 15000;
      desc.mContentType = "application/x-www-form-urlencoded";
      qotHttpRequest request;
      qotNetConnectionHttp connection;
      const u32 id = entry.mId;
      if (!StartHttpRequest(request, location.c_str(), desc) ||
          !connection.RequestXML(request, qotNetConnectionHttp::TResultDelegate(this, &CUPNP::OnDescriptionResult),
                                 mTrace, &id, sizeof(id)))
        continue;
      mGateways.set(location, entry);
      mConnections.push_back(connection);
      ++opened;
    }
  }
  if (!opened) FinishDiscovery();
}

bool CUPNP::AllDone() const {
  if (mGateway.IsKnown()) return true;
  for (const auto& entry : mGateways) {
    if (!entry.second.mDescriptionDone) return false;
    for (const TIGDdata_service& s : entry.second.mServices)
      if (!s.mDone) return false;
  }
  return true;
}

void CUPNP::OnDescriptionResult(qotNetConnectionHttp& connection, qotNetConnectionHttp::EResult result,
                                qotHttpResult* http, void* user) {
  if (!mDiscovering || !user) return;
  u32 id;
  std::memcpy(&id, user, sizeof(id));
  TIGDdata* entry = FindEntry(id);
  if (!entry) return;
  switch (result) {
    case qotNetConnectionHttp::eResult_Connected: connection.Start(); return;
    case qotNetConnectionHttp::eResult_MoreData:
      if (!http || u32(http->GetReceived()) <= mSettings.mMaxReplyBytes) return;
      // A description that runs on is no gateway's. The handle given here is the report's own: the
      // kept one is let go, which ends the reading.
      for (u32 i = 0; i < mConnections.size(); ++i)
        if (mConnections[i].Get() == connection.Get()) {
          mConnections.erase(mConnections.begin() + i);
          break;
        }
      break;
    case qotNetConnectionHttp::eResult_Complete:
      if (mGateway.IsKnown()) {
        mConnections.clear();
        return;
      }
      entry->mDescriptionDone = 1;
      {
        res::EditRes edit;
        if (http && http->Parse(&edit)) ParseDescription(id, edit.GetRoot());
        else CopyText(entry->mUrlBase, sizeof(entry->mUrlBase), "error");
      }
      if (AllDone()) FinishDiscovery();
      return;
    default: break;
  }
  entry = FindEntry(id);
  if (!entry) return;
  entry->mDescriptionDone = 1;
  CopyText(entry->mUrlBase, sizeof(entry->mUrlBase), "error");
  if (AllDone()) FinishDiscovery();
}

void CUPNP::ParseDescription(u32 id, const res::CEditResRef& tree) {
  TIGDdata* entry = FindEntry(id);
  if (!entry) return;
  TUPnPDescription description;
  const u32 room = mSettings.mMaxServices > mServicesTaken ? mSettings.mMaxServices - mServicesTaken : 0;
  ReadDeviceDescription(tree, room, description);
  CopyText(entry->mUrlBase, sizeof(entry->mUrlBase), description.mUrlBase);
  for (const TUPnPService& s : description.mServices) {
    TIGDdata_service service;
    CopyText(service.mServiceType, sizeof(service.mServiceType), s.mServiceType);
    CopyText(service.mControlUrl, sizeof(service.mControlUrl), s.mControlUrl);
    entry->mServices.push_back(service);
  }
  mServicesTaken += description.mServices.size();
  if (entry->mServices.empty()) CopyText(entry->mUrlBase, sizeof(entry->mUrlBase), "error");
  else RequestStatusInfo(id);
}

void CUPNP::RequestStatusInfo(u32 id) {
  TIGDdata* entry = FindEntry(id);
  if (!entry) return;
  // The base is the description's "URLBase" when it is a valid address on the description's own
  // host, else the description's address; control points elsewhere are not asked.
  TUPnPUrl base = entry->mLocation;
  TUPnPUrl given;
  if (entry->mUrlBase[0] && ParseUPnPUrl(entry->mUrlBase, given) && given.mAddress == entry->mLocation.mAddress)
    base = given;
  const dtl::string origin = UPnPUrlOrigin(base);
  for (u32 i = 0; i < entry->mServices.size(); ++i) {
    TIGDdata_service& service = entry->mServices[i];
    if (service.mDone) continue;
    dtl::string url;
    const char* control = service.mControlUrl;
    if (std::strncmp(control, "http://", 7) == 0 || std::strncmp(control, "HTTP://", 7) == 0 ||
        (std::strlen(control) >= 7 && SameIgnoringCase(dtl::string(control, 7).c_str(), "http://"))) {
      url = control;
    } else {
      url = origin;
      if (control[0] != '/') url.append("/");
      url.append(control);
    }
    TUPnPUrl parsed;
    if (!ParseUPnPUrl(url.c_str(), parsed) || parsed.mAddress != entry->mLocation.mAddress) {
      service.mDone = 1;
      continue;
    }
    service.mUrl.mControlUrl = url;
    service.mUrl.mServiceType = service.mServiceType;
    service.mUrl.mNetworkName = mNetwork.mName;
    service.mUrl.mNetworkValue = mNetwork.mValue;
    service.mUrl.mLeaseValue = mNetwork.mLeaseValue;
    service.mUrl.mLeaseKnown = mNetwork.mLeaseKnown;
    const TStatusUser user{id, i};
    if (!SendUPnPAction(service.mConnection, url.c_str(), "GetStatusInfo", service.mServiceType, nullptr, 15000,
                        qotNetConnectionHttp::TResultDelegate(this, &CUPNP::OnStatusInfoResult), mTrace, &user,
                        sizeof(user)))
      service.mDone = 1;
  }
}

void CUPNP::OnStatusInfoResult(qotNetConnectionHttp& connection, qotNetConnectionHttp::EResult result,
                               qotHttpResult* http, void* user) {
  if (!mDiscovering || !user) return;
  TStatusUser at;
  std::memcpy(&at, user, sizeof(at));
  TIGDdata* entry = FindEntry(at.mId);
  if (!entry || at.mService >= entry->mServices.size()) return;
  TIGDdata_service& service = entry->mServices[at.mService];
  switch (result) {
    case qotNetConnectionHttp::eResult_Connected: connection.Start(); return;
    case qotNetConnectionHttp::eResult_MoreData:
      if (!http || u32(http->GetReceived()) <= mSettings.mMaxReplyBytes) return;
      service.mConnection.Reset();
      [[fallthrough]];
    case qotNetConnectionHttp::eResult_Failed:
    case qotNetConnectionHttp::eResult_TimeOut:
    case qotNetConnectionHttp::eResult_BadResponse:
      service.mDone = 1;
      if (AllDone()) FinishDiscovery();
      return;
    case qotNetConnectionHttp::eResult_Complete: {
      if (mGateway.IsKnown()) return;
      service.mDone = 1;
      res::EditRes edit;
      TUPnPReply reply;
      if (http && http->Parse(&edit)) ReadSoapReply(edit.GetRoot(), reply);
      if (SameIgnoringCase(reply.mConnectionStatus, "connected")) {
        const TUrl url = service.mUrl;
        ChooseGateway(url);
        FinishDiscovery();
        if (mProgressBase > 0) Report(eResult_Progress, mProgressBase / 100.0f);
      } else if (AllDone()) {
        FinishDiscovery();
      }
      return;
    }
    default: return;
  }
}

void CUPNP::ChooseGateway(const TUrl& url) {
  if (!url.mControlUrl.empty()) {
    mGateway.mControlUrl = url.mControlUrl;
    mGateway.mServiceType = url.mServiceType;
    mGateway.mLocalAddresses = url.mLocalAddresses;
  }
  TUPnPUrl parsed;
  if (!ParseUPnPUrl(mGateway.mControlUrl.c_str(), parsed)) return;
  dtl::vector<dtl::string> locals;
  LocalAddressesOnSubnet(parsed.mHost.c_str(), locals);
  for (const dtl::string& a : locals) mGateway.mLocalAddresses.push_back(HashStringNS(a.c_str()));
}

void CUPNP::FinishDiscovery() {
  if (!mDiscovering) return;
  mDiscovering = 0;
  RemoveTimeOutTask(mDiscoveryTask);
  mDiscoveryTask.Reset();
  ReleaseSearch();
  if (mGateway.IsKnown()) {
    for (const qotNetUPNPPort& p : mRequested) {
      p->mGateway = mGateway;
      mOpening.push_back(p);
    }
    mRequested.clear();
    StartOpening();
    CloseStale();
  } else {
    ClearPending();
  }
}

qotNetUPNPPort CUPNP::MakePort(u16 number) {
  CUPNPPort* port = cfg::CreateObject<CUPNPPort>(0);
  if (!port) return qotNetUPNPPort();
  port->mInternalPort = port->mExternalPort = number;
  port->mGateway = mGateway;
  port->mResult = CUPNPPort::TResultDelegate(this, &CUPNP::OnPortResult);
  port->mTrace = mTrace;
  port->mMaxReplyBytes = mSettings.mMaxReplyBytes;
  return qotNetUPNPPort(port);
}

void CUPNP::OpenPorts(const dtl::vector<u16>& ports) {
  if (!OnWifi()) {
    ClearPending();
    return;
  }
  Discover();
  if (mGateway.IsKnown() && !mDiscovering) {
    mProgressBase = 0;
    mProgressWeight = 100;
  } else if (mDiscovering) {
    mProgressBase = 30;
    mProgressWeight = 70;
  } else {
    ClearPending();
    return;
  }
  mTotal = u16(mTotal + ports.size());
  for (u16 number : ports) {
    const qotNetUPNPPort port = MakePort(number);
    if (!port.IsValid()) continue;
    if (mGateway.IsKnown()) mOpening.push_back(port);
    else mRequested.push_back(port);
  }
  if (!mOpening.empty()) StartOpening();
}

void CUPNP::StartOpening() {
  if (!mGateway.IsKnown() || mOpening.empty()) return;
  if (mGateway.mLeaseKnown) {
    const dtl::vector<qotNetUPNPPort> opening = mOpening;
    for (const qotNetUPNPPort& p : opening) Resend(p.Get(), mGateway.mLeaseValue, mAddressIndex);
  } else {
    // Only the first goes out until it tells the lease and the address that work.
    const qotNetUPNPPort first = mOpening[0];
    Resend(first.Get(), 1, mAddressIndex);
  }
}

bool CUPNP::Resend(CUPNPPort* port, u8 leaseValue, u16 addressIndex) {
  if (port->mAttempts >= mSettings.mMaxAttemptsPerPort) {
    GiveUp(port);
    return false;
  }
  port->SendAddPortMapping(leaseValue, addressIndex);
  return true;
}

void CUPNP::GiveUp(CUPNPPort* port) {
  const qotNetUPNPPort hold(port);
  Remove(mOpening, port);
  if (!(mGateway.mLeaseKnown && !mOpening.empty())) {
    mTotal = 0;
    ClearPending();
  }
}

void CUPNP::ClosePorts() {
  if (!mGateway.IsKnown()) return;
  dtl::vector<qotNetUPNPPort> closing = mOpen;
  for (const qotNetUPNPPort& p : mOpening) closing.push_back(p);
  mOpen.clear();
  mOpening.clear();
  mRequested.clear();
  for (const qotNetUPNPPort& p : closing) {
    mClosing.push_back(p);
    p->SendDeletePortMapping();
  }
}

u16 CUPNP::GetExternalPort(u16 internalPort) const {
  for (const qotNetUPNPPort& p : mOpen)
    if (p->mInternalPort == internalPort) return p->mExternalPort;
  return 0xFFFF;
}

void CUPNP::SetNetworkValue(s32 value) {
  if (!OnWifi()) return;
  mNetwork.mName = sal::GetWifiSSID();
  mNetwork.mValue = value;
}

s32 CUPNP::GetNetworkValue() const {
  if (!OnWifi() || mNetwork.mName != sal::GetWifiSSID()) return -1;
  return mNetwork.mValue;
}

s32 CUPNP::OnKey(s32 code) {
  if (code == 41) {
    Reset();
    mDiscovering = 0;
  } else if (code == 40) {
    CheckNetwork();
  }
  return 0;
}

void CUPNP::Remove(dtl::vector<qotNetUPNPPort>& list, CUPNPPort* port) {
  for (u32 i = list.size(); i-- > 0;)
    if (list[i].Get() == port) list.erase(list.begin() + i);
}

bool CUPNP::Contains(const dtl::vector<qotNetUPNPPort>& list, CUPNPPort* port) const {
  for (const qotNetUPNPPort& p : list)
    if (p.Get() == port) return true;
  return false;
}

void CUPNP::OnPortResult(CUPNPPort* port, s32 result, s32 value) {
  const qotNetUPNPPort hold(port);
  switch (result) {
    case eUPNPPort_Confirmed: {
      if (!Contains(mOpening, port)) return;
      Remove(mOpening, port);
      mOpen.push_back(hold);
      const float base = mProgressBase == 0 ? 0.0f : mProgressBase / 100.0f;
      const float share = mTotal ? float(mOpen.size()) * mProgressWeight / float(mTotal) / 100.0f : 0.0f;
      Report(eResult_Progress, base + share);
      if (!mGateway.mLeaseKnown) {
        mGateway.mLeaseValue = 1;
        mGateway.mLeaseKnown = 1;
        mAddressIndex = port->mAddressIndex;
        const dtl::vector<qotNetUPNPPort> opening = mOpening;
        for (const qotNetUPNPPort& p : opening)
          if (Contains(mOpening, p.Get())) Resend(p.Get(), mGateway.mLeaseValue, mAddressIndex);
      }
      if (mOpening.empty()) {
        mTotal = 0;
        ClearPending();
      }
      return;
    }
    case eUPNPPort_Deleted:
    case eUPNPPort_DeleteFailed: Remove(mClosing, port); return;
    case eUPNPPort_Refused: {
      if (!Contains(mOpening, port)) return;
      if (value == 718) {
        // Someone holds that external port: another one, from the engine's seedable generator.
        port->mExternalPort = u16(1024 + u32(RandomFloat() * 64507.0f) % 64507u);
        Resend(port, mGateway.mLeaseValue, mAddressIndex);
      } else if (value == 725) {
        mGateway.mLeaseValue = 0;
        mGateway.mLeaseKnown = 1;
        const dtl::vector<qotNetUPNPPort> opening = mOpening;
        for (const qotNetUPNPPort& p : opening)
          if (Contains(mOpening, p.Get())) Resend(p.Get(), 0, mAddressIndex);
      } else if (!mOpen.empty()) {
        Remove(mOpening, port);
        if (mOpening.empty()) ClearPending();
      } else if (u32(port->mAddressIndex) + 1 < port->mGateway.mLocalAddresses.size()) {
        Resend(port, port->mLeaseFlag, u16(port->mAddressIndex + 1));
      } else {
        GiveUp(port);
      }
      return;
    }
    case eUPNPPort_RenewalDue:
      if (Contains(mOpen, port)) {
        Remove(mOpen, port);
        if (mGateway.IsKnown()) {
          mOpening.push_back(hold);
          port->mAttempts = 0;
          Resend(port, mGateway.mLeaseValue, mAddressIndex);
        }
      } else if (Contains(mStale, port)) {
        Remove(mStale, port);
      }
      return;
    case eUPNPPort_NoAnswer:
      if (!Contains(mOpening, port)) return;
      GiveUp(port);
      return;
    default: return;
  }
}

}  // namespace qoz::qot
