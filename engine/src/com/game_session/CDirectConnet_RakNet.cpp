#include "com/game_session/CDirectConnet_RakNet.h"

#include <cstdio>

#include "com/kit/BitStream.h"
#include "com/kit/MessageIdentifiers.h"
#include "sal/clock.h"

namespace qoz::com {
namespace {

using namespace kit;

u64 Now() { return sal::GetTickMs(); }

template <class V, class P>
void EraseIf(V& v, P pred) {
  for (u32 k = 0; k < v.size();) {
    if (pred(v[k])) v.erase(v.begin() + k);
    else ++k;
  }
}

bool IsConnectFailure(u8 id) {
  return id == ID_REMOTE_SYSTEM_REQUIRES_PUBLIC_KEY || id == ID_OUR_SYSTEM_REQUIRES_SECURITY || id == ID_PUBLIC_KEY_MISMATCH ||
         id == ID_CONNECTION_ATTEMPT_FAILED || id == ID_NO_FREE_INCOMING_CONNECTIONS || id == ID_CONNECTION_BANNED ||
         id == ID_INVALID_PASSWORD || id == ID_INCOMPATIBLE_PROTOCOL_VERSION || id == ID_IP_RECENTLY_CONNECTED;
}

bool IsNatFailure(u8 id) {
  return id == ID_NAT_ALREADY_IN_PROGRESS || id == ID_NAT_TARGET_NOT_CONNECTED || id == ID_NAT_TARGET_UNRESPONSIVE ||
         id == ID_NAT_CONNECTION_TO_TARGET_LOST || id == ID_NAT_PUNCHTHROUGH_FAILED;
}

// ---------------------------------------------------------------------------------------------
// The three methods.

class UPNP_ClientFramework : public CDirectConnet_RakNet::IFramework {
 public:
  const char* GetName() const override { return "UPNP_ClientFramework"; }
  const char* GetDescription() const override { return ""; }
  const char* GetSuccessText() const override { return "UPNP ok"; }
  void Start(CDirectConnet_RakNet::TPendientes& a) override {
    IDirectConnectOwner* owner = mOwner->GetOwner();
    const u16 port = CDirectConnet_RakNet::ChoosePort(a.ports.lists[0], mOwner->GetRotationIndex());
    if (owner && a.client && a.guid.IsAssigned() && a.address.IsAssigned() && owner->IsUPnPReachable(a.ownerValue, port)) {
      a.client->result = CDirectConnet_RakNet::eResult_Direct;
      a.client->address = a.address;
      a.client->address.SetPort(port != 0xFFFF ? port : CDirectConnet_RakNet::ChoosePort(a.ports.lists[2], mOwner->GetRotationIndex()));
      a.methodResult = 2;
    } else {
      a.methodResult = 1;
    }
  }
};

class NatPunchthoughClientFramework : public CDirectConnet_RakNet::IFramework {
 public:
  const char* GetName() const override { return "NatPunchthoughClientFramework"; }
  const char* GetDescription() const override {
    return "Causes two systems to try to connect to each other at the same\ntime, to get through routers.";
  }
  const char* GetSuccessText() const override { return "We can now communicate with the other system, including connecting."; }
  void Start(CDirectConnet_RakNet::TPendientes& a) override {
    IDirectConnectOwner* owner = mOwner->GetOwner();
    NatPunchthroughClient* nat = mOwner->GetNatClient();
    a.methodResult = owner && nat && nat->OpenNAT(a.guid, owner->GetServerAddress()) ? 0 : 1;
  }
  void ProcessPacket(Packet* packet, CDirectConnet_RakNet::TPendientes& a) override {
    const u8 id = packet->data[0];
    if (id == ID_NAT_PUNCHTHROUGH_SUCCEEDED) {
      if (packet->guid == a.guid && packet->length >= 2 && packet->data[1] != 0 && a.client) {
        a.methodResult = 2;
        a.client->result = CDirectConnet_RakNet::eResult_NatPunch;
        a.client->address = packet->systemAddress;
      }
      return;
    }
    if (!IsNatFailure(id)) return;
    // The GUID the failure is about follows the id; a packet without one is not about anybody.
    BitStream in(packet->data, packet->length, false);
    u8 read = 0;
    u64 guid = 0;
    if (!in.Read(read) || !in.Read(guid)) return;
    if (guid == a.guid.g) a.methodResult = 1;
  }
};

class UDPProxyClientFramework : public CDirectConnet_RakNet::IFramework {
 public:
  const char* GetName() const override { return "UDPProxyClientFramework"; }
  const char* GetDescription() const override { return "Connect to a peer using a shared server connection."; }
  const char* GetSuccessText() const override {
    return "We can now communicate with the other system, including connecting, within 5 seconds.";
  }
  void Start(CDirectConnet_RakNet::TPendientes& a) override {
    IDirectConnectOwner* owner = mOwner->GetOwner();
    UDPProxyClient* proxy = mOwner->GetProxyClient();
    const u16 port = CDirectConnet_RakNet::ChoosePort(a.ports.lists[2], mOwner->GetRotationIndex());
    a.methodResult = owner && proxy &&
                             proxy->RequestForwarding(owner->GetServerAddress(), a.guid, CDirectConnet_RakNet::kProxyIdleMs,
                                                      a.socketIndex, port)
                         ? 0
                         : 1;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------

CDirectConnet_RakNet::~CDirectConnet_RakNet() {
  Stop();
  for (TClientConexion* c : mClients) delete c;
  mClients.clear();
}

u16 CDirectConnet_RakNet::ChoosePort(const dtl::vector<u16>& list, s32 rotation) {
  const u32 n = list.size();
  if (!n) return 0xFFFF;
  if (n == 1) return list[0];
  const u32 k = rotation < 0 ? 0u : u32(rotation);
  return list[1 + k % (n - 1)];
}

bool CDirectConnet_RakNet::Init(IDirectConnectOwner* owner) {
  Stop();
  mRotation = -1;
  mOwner = owner;
  RakPeer* peer = owner ? owner->GetPeer() : nullptr;
  mNat = new NatPunchthroughClient(owner && owner->GetNatPunchFlag());
  if (owner) mNat->SetFacilitator(owner->GetServerAddress());
  mProxy = new UDPProxyClient;
  mProxy->SetResultHandler(this);
  if (owner) mProxy->SetCoordinator(owner->GetServerAddress());
  if (peer) {
    peer->AttachPlugin(mNat);
    peer->AttachPlugin(mProxy);
  }
  mFrameworks[eMethod_UPnP] = new UPNP_ClientFramework;
  mFrameworks[eMethod_NatPunch] = new NatPunchthoughClientFramework;
  mFrameworks[eMethod_Proxy] = new UDPProxyClientFramework;
  for (IFramework* f : mFrameworks) f->Init(this);
  mStarted = true;
  return true;
}

void CDirectConnet_RakNet::Stop() {
  if (!mStarted) return;
  for (IFramework*& f : mFrameworks) {
    f->Shutdown();
    delete f;
    f = nullptr;
  }
  // Deleting a plug-in detaches it from its peer.
  delete mNat;
  delete mProxy;
  mNat = nullptr;
  mProxy = nullptr;
  mStarted = false;
}

CDirectConnet_RakNet::TClientConexion* CDirectConnet_RakNet::Client(const RakNetGUID& guid) {
  for (TClientConexion* c : mClients)
    if (c->guid == guid) return c;
  return nullptr;
}

const CDirectConnet_RakNet::TClientConexion* CDirectConnet_RakNet::FindClient(const RakNetGUID& guid) const {
  return const_cast<CDirectConnet_RakNet*>(this)->Client(guid);
}

CDirectConnet_RakNet::TPendientes* CDirectConnet_RakNet::Active(const RakNetGUID& guid) {
  for (TPendientes& a : mActive)
    if (a.guid == guid && a.state != 5) return &a;
  return nullptr;
}

const CDirectConnet_RakNet::TPendientes* CDirectConnet_RakNet::FindActive(const RakNetGUID& guid) const {
  return const_cast<CDirectConnet_RakNet*>(this)->Active(guid);
}

void CDirectConnet_RakNet::DestroyClient(TClientConexion* client) {
  if (!client) return;
  for (dtl::vector<TPendientes>* v : {&mDeferred, &mPassive, &mActive})
    for (TPendientes& a : *v)
      if (a.client == client) a.client = nullptr;
  for (u32 k = 0; k < mClients.size(); ++k)
    if (mClients[k] == client) {
      mClients.erase(mClients.begin() + k);
      break;
    }
  delete client;
}

void CDirectConnet_RakNet::StartConnection(const RakNetGUID& guid, const SystemAddress& address, u32 ownerValue, bool passive,
                                           u16 socketIndex, const TPortLists& ports) {
  if (!mStarted || !guid.IsAssigned()) return;
  CancelClosing(guid);
  // One client a peer: a new start replaces what an earlier one left.
  DestroyClient(Client(guid));
  TClientConexion* client = new TClientConexion;
  client->guid = guid;
  client->passive = passive;
  mClients.push_back(client);
  EraseIf(mPassive, [&](const TPendientes& a) { return a.guid == guid; });
  // An attempt in the middle of a pass is only marked finished, so the pass keeps its place.
  for (u32 k = 0; k < mActive.size();) {
    if (mActive[k].guid == guid) {
      if (mPasses) {
        mActive[k].state = 5;
        mActive[k].client = nullptr;
        ++k;
      } else {
        mActive.erase(mActive.begin() + k);
      }
    } else {
      ++k;
    }
  }
  TPendientes a;
  a.guid = guid;
  a.address = address;
  a.ownerValue = ownerValue;
  a.ports = ports;
  a.socketIndex = socketIndex;
  a.client = client;
  a.owner = mOwner;
  (passive ? mPassive : mActive).push_back(a);
  DropExpiredWaiting(Now());
  for (u32 k = 0; k < mWaiting.size();) {
    if (mWaiting[k].result.guid == guid) {
      mReady.push_back(mWaiting[k].result);
      mWaiting.erase(mWaiting.begin() + k);
    } else {
      ++k;
    }
  }
}

void CDirectConnet_RakNet::StartConnectionDeferred(const RakNetGUID& guid, const SystemAddress& address, u32 ownerValue,
                                                   bool passive, u16 socketIndex, const TPortLists& ports) {
  if (!mStarted || !guid.IsAssigned()) return;
  EraseIf(mDeferred, [&](const TPendientes& a) { return a.guid == guid; });
  TPendientes a;
  a.startTime = Now();
  a.guid = guid;
  a.address = address;
  a.ownerValue = ownerValue;
  a.ports = ports;
  a.socketIndex = socketIndex;
  a.owner = mOwner;
  // Until it starts, a deferred attempt keeps its passive flag in its state.
  a.state = passive ? 1 : 0;
  mDeferred.push_back(a);
}

void CDirectConnet_RakNet::ForgetPending(const RakNetGUID& guid) {
  EraseIf(mDeferred, [&](const TPendientes& a) { return a.guid == guid; });
  EraseIf(mPassive, [&](const TPendientes& a) { return a.guid == guid; });
  for (u32 k = 0; k < mActive.size();) {
    if (mActive[k].guid != guid) {
      ++k;
    } else if (mPasses) {
      mActive[k].state = 5;
      ++k;
    } else {
      mActive.erase(mActive.begin() + k);
    }
  }
  EraseIf(mWaiting, [&](const TWaiting& w) { return w.result.guid == guid; });
  EraseIf(mReady, [&](const TResultConexion& r) { return r.guid == guid; });
}

void CDirectConnet_RakNet::CancelForwarding(const RakNetGUID& guid, u16 sourcePort, u16 targetPort) {
  if (mProxy && mOwner) mProxy->CancelForwarding(mOwner->GetServerAddress(), guid, sourcePort, targetPort);
}

void CDirectConnet_RakNet::CloseConnection(const RakNetGUID& guid, bool keepForClosing, bool report) {
  TClientConexion* client = Client(guid);
  if (!client) return;
  for (dtl::vector<TPendientes>* v : {&mDeferred, &mPassive, &mActive})
    for (TPendientes& a : *v)
      if (a.client == client) a.client = nullptr;
  RakPeer* peer = mOwner ? mOwner->GetPeer() : nullptr;
  if (report && peer && client->address.IsAssigned()) peer->CloseConnection(AddressOrGUID(client->address), true);
  if (keepForClosing) {
    TClosingConections closing;
    closing.guid = guid;
    closing.forwarding = client->forwarding;
    closing.sourcePort = client->sourcePort;
    closing.targetPort = client->targetPort;
    mClosing.push_back(closing);
  } else if (client->forwarding) {
    CancelForwarding(guid, client->sourcePort, client->targetPort);
  }
  DestroyClient(client);
}

void CDirectConnet_RakNet::CancelClosing(const RakNetGUID& guid) {
  for (u32 k = 0; k < mClosing.size();) {
    if (mClosing[k].guid == guid) {
      if (mClosing[k].forwarding) CancelForwarding(guid, mClosing[k].sourcePort, mClosing[k].targetPort);
      mClosing.erase(mClosing.begin() + k);
    } else {
      ++k;
    }
  }
}

void CDirectConnet_RakNet::CloseAll() {
  while (!mClients.empty()) {
    const u32 before = mClients.size();
    CloseConnection(mClients[0]->guid, true, true);
    if (mClients.size() == before) DestroyClient(mClients[0]);
  }
  for (const TClosingConections& c : mClosing)
    if (c.forwarding) CancelForwarding(c.guid, c.sourcePort, c.targetPort);
  mClosing.clear();
  if (mProxy && mOwner) mProxy->CancelAllForwardings(mOwner->GetServerAddress());
  mDeferred.clear();
  mPassive.clear();
  if (mPasses) {
    for (TPendientes& a : mActive) a.state = 5;
  } else {
    mActive.clear();
  }
  mWaiting.clear();
  mReady.clear();
  mRotation = -1;
}

bool CDirectConnet_RakNet::RequestNatConfiguration() {
  if (!mNat) return false;
  if (mOwner) mNat->SetFacilitator(mOwner->GetServerAddress());
  return mNat->SendConfigurationParallel();
}

void CDirectConnet_RakNet::ReportResult(const TResultConexion& result) {
  TClientConexion* client = Client(result.guid);
  if (!client) {
    // Kept for its client: one a GUID (the latest), a bounded number, not for ever.
    const u64 now = Now();
    DropExpiredWaiting(now);
    EraseIf(mWaiting, [&](const TWaiting& w) { return w.result.guid == result.guid; });
    if (mWaiting.size() >= kMaxWaitingResults) mWaiting.erase(mWaiting.begin());
    mWaiting.push_back({result, now});
    return;
  }
  EndAttemptsLinkedBy(result.guid);
  client->result = result.result;
  client->address = result.address;
  if (mOwner) mOwner->OnTResultConexion(result);
}

// The peer's confirmation says the link is made. Our own attempt toward it ends too: when both sides
// connect at once the kit keeps one of the crossed connections and drops the other without a word,
// so that attempt would never hear an answer to its connect.
void CDirectConnet_RakNet::EndAttemptsLinkedBy(const RakNetGUID& guid) {
  EraseIf(mPassive, [&](const TPendientes& a) { return a.guid == guid; });
  for (TPendientes& a : mActive)
    if (a.guid == guid) a.state = 5;
}

// A confirmation nobody started a connection for in time is old news, whether or not others came since.
void CDirectConnet_RakNet::DropExpiredWaiting(u64 now) {
  EraseIf(mWaiting, [&](const TWaiting& w) { return now - w.since >= kWaitingResultMs; });
}

void CDirectConnet_RakNet::Flush() {
  if (mPasses) return;
  while (!mOutbox.empty()) {
    const TResultConexion r = mOutbox[0];
    mOutbox.erase(mOutbox.begin());
    if (mOwner) mOwner->OnTResultConexion(r);
  }
}

void CDirectConnet_RakNet::StartMethod(TPendientes& a) {
  a.state = 1;
  a.timer = Now();
  a.timerRunning = true;
  a.methodResult = 0;
  // A method the owner switched off fails at once, without a packet.
  if (!mOwner || mOwner->IsMethodOff(a.method)) {
    a.methodResult = 1;
    return;
  }
  mFrameworks[a.method]->Start(a);
}

void CDirectConnet_RakNet::NextMethod(TPendientes& a) {
  if (a.method >= eMethod_Proxy) {
    RakPeer* peer = mOwner ? mOwner->GetPeer() : nullptr;
    TResultConexion failed;
    failed.guid = a.guid;
    failed.address = a.client ? a.client->address : a.address;
    failed.result = eResult_Failed;
    if (a.client) {
      if (peer && a.client->address.IsAssigned()) peer->CloseConnection(AddressOrGUID(a.client->address), true);
      a.client->result = eResult_Failed;
    }
    a.state = 5;
    Deliver(failed);
    return;
  }
  ++a.method;
  StartMethod(a);
}

void CDirectConnet_RakNet::Connect(TPendientes& a) {
  RakPeer* peer = mOwner ? mOwner->GetPeer() : nullptr;
  if (!peer || !a.client || !a.client->address.IsAssigned()) {
    NextMethod(a);
    return;
  }
  char host[32];
  a.client->address.ToString(false, host, sizeof(host));
  const u32 socket = a.socketIndex < peer->GetSocketCount() ? a.socketIndex : 0;
  const ConnectionAttemptResult r = peer->Connect(host, a.client->address.GetPort(), nullptr, 0, nullptr, socket, 12, 500);
  if (r == CONNECTION_ATTEMPT_STARTED) {
    a.state = 3;
    a.timer = Now();
    return;
  }
  if (r == ALREADY_CONNECTED_TO_ENDPOINT && a.client->forwarding) {
    CancelForwarding(a.guid, a.client->sourcePort, a.client->targetPort);
    a.client->forwarding = false;
  }
  NextMethod(a);
}

void CDirectConnet_RakNet::Confirm(TPendientes& a) {
  RakPeer* peer = mOwner ? mOwner->GetPeer() : nullptr;
  if (!a.client) {
    a.state = 5;
    return;
  }
  BitStream bs;
  bs.Write(u8(ID_CONNECTED_TYPE));
  bs.Write(s32(a.client->result));
  if (peer) peer->Send(&bs, IMMEDIATE_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(a.client->address), false);
  TResultConexion done;
  done.guid = a.client->guid;
  done.address = a.client->address;
  done.result = a.client->result;
  a.state = 5;
  Deliver(done);
}

void CDirectConnet_RakNet::Update() {
  if (!mStarted) return;
  ++mPasses;
  while (!mReady.empty()) {
    const TResultConexion r = mReady[0];
    mReady.erase(mReady.begin());
    TClientConexion* client = Client(r.guid);
    if (client) {
      EndAttemptsLinkedBy(r.guid);
      client->result = r.result;
      client->address = r.address;
      Deliver(r);
    }
  }
  const u64 now = Now();
  DropExpiredWaiting(now);
  for (u32 k = 0; k < mDeferred.size();) {
    if (now - mDeferred[k].startTime >= kDeferMs) {
      const TPendientes d = mDeferred[k];
      mDeferred.erase(mDeferred.begin() + k);
      --mPasses;
      StartConnection(d.guid, d.address, d.ownerValue, d.state == 1, d.socketIndex, d.ports);
      ++mPasses;
    } else {
      ++k;
    }
  }
  RakPeer* peer = mOwner ? mOwner->GetPeer() : nullptr;
  for (u32 k = 0; k < mActive.size(); ++k) {
    TPendientes& a = mActive[k];
    switch (a.state) {
      case 0:
        if (mRotation < 0) break;
        a.method = eMethod_UPnP;
        StartMethod(a);
        break;
      case 1:
        if (a.method > eMethod_Proxy) break;
        // A method whose server never answers must not hold the attempt for ever.
        if (a.methodResult == 0 && a.timerRunning && now - a.timer >= kMethodTimeoutMs) a.methodResult = 1;
        if (a.methodResult == 1) {
          NextMethod(a);
        } else if (a.methodResult == 2) {
          if (mFrameworks[a.method]->IsUsable()) {
            a.state = 2;
            a.timer = Now();
          } else {
            NextMethod(a);
          }
        }
        break;
      case 2:
        Connect(a);
        break;
      case 3:
        // The kit's answer is matched through the client's address: with the client closed it
        // matches nothing, and nobody is left to confirm to.
        if (!a.client) a.state = 5;
        break;
      case 4:
        if (peer && a.client) {
          const ConnectionState s = peer->GetConnectionState(AddressOrGUID(a.client->address));
          if (s == IS_DISCONNECTED || s == IS_NOT_CONNECTED) a.state = 2;
        }
        break;
      default:
        break;
    }
  }
  --mPasses;
  EraseIf(mActive, [](const TPendientes& a) { return a.state == 5; });
  Flush();
}

void CDirectConnet_RakNet::OnPacket(Packet* packet) {
  if (!mStarted || !packet || !packet->data || !packet->length) return;
  const u8 id = packet->data[0];
  ++mPasses;
  if (id == ID_CONNECTION_REQUEST_ACCEPTED) {
    for (TPendientes& a : mActive)
      if (a.state == 3 && a.client && a.client->address == packet->systemAddress) {
        Confirm(a);
        break;
      }
  } else if (id == ID_ALREADY_CONNECTED || IsConnectFailure(id)) {
    for (TPendientes& a : mActive) {
      const bool mine = id == ID_ALREADY_CONNECTED ? a.guid == packet->guid : a.client && a.client->address == packet->systemAddress;
      if (!mine || a.state != 3) continue;
      if (a.client && a.client->forwarding) {
        CancelForwarding(a.guid, a.client->sourcePort, a.client->targetPort);
        a.client->forwarding = false;
      }
      NextMethod(a);
    }
  } else if (id == ID_NEW_INCOMING_CONNECTION) {
    if (TClientConexion* c = Client(packet->guid)) c->address = packet->systemAddress;
  } else if (id == ID_NAT_PUNCHTHROUGH_SUCCEEDED) {
    for (TPendientes& a : mPassive)
      if (a.guid == packet->guid && a.client) {
        a.client->result = eResult_NatPunch;
        a.client->address = packet->systemAddress;
      }
  } else if (id == ID_CONNECTED_TYPE) {
    // The result is the sender's own: whose it is comes from the packet's GUID, never its bytes.
    BitStream in(packet->data, packet->length, false);
    u8 read = 0;
    s32 result = 0;
    if (!packet->wasGeneratedLocally && packet->guid.IsAssigned() && in.Read(read) && in.Read(result) && result >= eResult_Failed &&
        result <= eResult_Proxy) {
      TResultConexion r;
      r.guid = packet->guid;
      r.address = packet->systemAddress;
      r.result = result;
      --mPasses;
      ReportResult(r);
      ++mPasses;
    }
  }
  for (TPendientes& a : mActive)
    if ((a.state == 1 || a.state == 3) && a.method <= eMethod_Proxy) mFrameworks[a.method]->ProcessPacket(packet, a);
  --mPasses;
  EraseIf(mActive, [](const TPendientes& a) { return a.state == 5; });
  Flush();
}

// ---------------------------------------------------------------------------------------------
// The UDP proxy's results: they act on a running proxy attempt of the GUID, and a client changes
// only for another peer than this device.

void CDirectConnet_RakNet::OnForwardingRequested(const RakNetGUID&) {}

void CDirectConnet_RakNet::OnForwardingSuccess(const RakNetGUID& target, const SystemAddress& proxy, u16 sourcePort, u16 targetPort) {
  TPendientes* a = Active(target);
  if (!a || a->method != eMethod_Proxy || a->state != 1) return;
  a->methodResult = 2;
  RakPeer* peer = mOwner ? mOwner->GetPeer() : nullptr;
  if (!a->client || (peer && target == peer->GetMyGUID())) return;
  a->client->result = eResult_Proxy;
  // This side speaks to the proxy's port for the source; the peer hears it from the other port.
  a->client->address = proxy;
  a->client->address.SetPort(sourcePort);
  a->client->forwarding = true;
  a->client->sourcePort = sourcePort;
  a->client->targetPort = targetPort;
}

void CDirectConnet_RakNet::RestartProxy(const RakNetGUID& target) {
  TPendientes* a = Active(target);
  if (!a || a->method != eMethod_Proxy) return;
  if (a->client && a->client->forwarding) {
    CancelForwarding(target, a->client->sourcePort, a->client->targetPort);
    a->client->forwarding = false;
  }
  StartMethod(*a);
}

void CDirectConnet_RakNet::FailProxy(const RakNetGUID& target) {
  TPendientes* a = Active(target);
  if (a && a->method == eMethod_Proxy && a->state == 1) a->methodResult = 1;
}

void CDirectConnet_RakNet::OnForwardingRestart(const RakNetGUID& target) { RestartProxy(target); }

void CDirectConnet_RakNet::OnForwardingNotification(const RakNetGUID& source, const SystemAddress&, u16, u16) {
  RakPeer* peer = mOwner ? mOwner->GetPeer() : nullptr;
  if (peer && source == peer->GetMyGUID()) return;
  if (TClientConexion* c = Client(source)) c->result = eResult_Proxy;
}

void CDirectConnet_RakNet::OnNoServersOnline(const RakNetGUID& target) { FailProxy(target); }
void CDirectConnet_RakNet::OnRecipientNotConnected(const RakNetGUID& target) { FailProxy(target); }
void CDirectConnet_RakNet::OnAllServersBusy(const RakNetGUID& target) { FailProxy(target); }
void CDirectConnet_RakNet::OnForwardingInProgress(const RakNetGUID& target) { RestartProxy(target); }

}  // namespace qoz::com
