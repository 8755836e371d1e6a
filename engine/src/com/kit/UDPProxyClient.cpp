#include "com/kit/UDPProxyClient.h"

#include <algorithm>
#include <cstring>

#include "com/kit/BitStream.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakPeer.h"
#include "sal/net/signature.h"
#include "sal/net/socket.h"

namespace qoz::com::kit {
namespace {

// The socket layer speaks network byte order; the kit's addresses are in host order.
u32 NetAddress(u32 host) {
  const u8 b[4] = {u8(host >> 24), u8(host >> 16), u8(host >> 8), u8(host)};
  u32 out;
  std::memcpy(&out, b, 4);
  return out;
}
u32 HostAddress(u32 net) {
  u8 b[4];
  std::memcpy(b, &net, 4);
  return u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3];
}
u16 NetPort(u16 host) {
  const u8 b[2] = {u8(host >> 8), u8(host)};
  u16 out;
  std::memcpy(&out, b, 2);
  return out;
}
u16 HostPort(u16 net) {
  u8 b[2];
  std::memcpy(b, &net, 2);
  return u16(b[0] << 8 | b[1]);
}

u64 Now() { return GetTime(); }

void Begin(BitStream& bs, u8 sub) {
  bs.Write(u8(ID_UDP_PROXY_GENERAL));
  bs.Write(sub);
}

void SendTo(RakPeer& peer, const BitStream& bs, const AddressOrGUID& to) {
  peer.Send(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false);
}

int OpenPort(u32 bind, u16* port) {
  const int fd = sal::SockOpen(sal::SOCKET_KIND_UDP);
  if (fd < 0) return -1;
  if (!sal::SetNonBlocking(fd, true) || !sal::SockBind(fd, NetAddress(bind), 0)) {
    sal::SockClose(fd);
    return -1;
  }
  *port = sal::SockLocalPort(fd);
  return fd;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The client.

bool UDPProxyClient::RequestForwarding(const SystemAddress& coordinator, const RakNetGUID& target, u32 idleMs, u32 socketIndex,
                                       u16 targetPort) {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer || !target.IsAssigned() || !peer->IsConnected(AddressOrGUID(coordinator))) return false;
  mCoordinator = coordinator;
  BitStream bs;
  Begin(bs, ID_UDP_PROXY_FORWARDING_REQUEST);
  bs.Write(target.g);
  bs.Write(idleMs);
  // The source speaks from the socket it will connect on.
  const u16 sourcePort = socketIndex < peer->GetSocketCount() ? peer->GetMyBoundAddress(socketIndex).port : u16(0xFFFF);
  bs.Write(sourcePort);
  bs.Write(targetPort);
  SendTo(*peer, bs, AddressOrGUID(coordinator));
  return true;
}

bool UDPProxyClient::CancelForwarding(const SystemAddress& coordinator, const RakNetGUID& target, u16 sourcePort, u16 targetPort) {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer || !peer->IsConnected(AddressOrGUID(coordinator))) return false;
  BitStream bs;
  Begin(bs, ID_UDP_PROXY_CANCEL);
  bs.Write(target.g);
  bs.Write(sourcePort);
  bs.Write(targetPort);
  SendTo(*peer, bs, AddressOrGUID(coordinator));
  return true;
}

bool UDPProxyClient::CancelAllForwardings(const SystemAddress& coordinator) {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer || !peer->IsConnected(AddressOrGUID(coordinator))) return false;
  BitStream bs;
  Begin(bs, ID_UDP_PROXY_CANCEL_ALL);
  SendTo(*peer, bs, AddressOrGUID(coordinator));
  return true;
}

PluginReceiveResult UDPProxyClient::OnReceive(Packet* packet) {
  if (!packet || packet->length < 2 || packet->data[0] != ID_UDP_PROXY_GENERAL || packet->wasGeneratedLocally)
    return RR_CONTINUE_PROCESSING;
  // Answers come from the coordinator alone.
  if (!mCoordinator.IsAssigned() || packet->systemAddress != mCoordinator || !mHandler) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  BitStream in(packet->data, packet->length, false);
  u8 id = 0, sub = 0;
  u64 guid = 0;
  if (!in.Read(id) || !in.Read(sub) || !in.Read(guid)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  const RakNetGUID who(guid);
  switch (sub) {
    case ID_UDP_PROXY_FORWARDING_SUCCEEDED:
    case ID_UDP_PROXY_FORWARDING_NOTIFICATION: {
      SystemAddress proxy;
      u16 sourcePort = 0, targetPort = 0;
      if (!in.Read(proxy) || !in.Read(sourcePort) || !in.Read(targetPort)) break;
      if (sub == ID_UDP_PROXY_FORWARDING_SUCCEEDED) mHandler->OnForwardingSuccess(who, proxy, sourcePort, targetPort);
      else mHandler->OnForwardingNotification(who, proxy, sourcePort, targetPort);
      break;
    }
    case ID_UDP_PROXY_FORWARDING_TAKEN: mHandler->OnForwardingRequested(who); break;
    case ID_UDP_PROXY_NO_SERVERS_ONLINE: mHandler->OnNoServersOnline(who); break;
    case ID_UDP_PROXY_RECIPIENT_GUID_NOT_CONNECTED_TO_COORDINATOR: mHandler->OnRecipientNotConnected(who); break;
    case ID_UDP_PROXY_ALL_SERVERS_BUSY: mHandler->OnAllServersBusy(who); break;
    case ID_UDP_PROXY_IN_PROGRESS: mHandler->OnForwardingInProgress(who); break;
    default: break;
  }
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

// ---------------------------------------------------------------------------------------------
// The proxy server.

UDPProxyServer::UDPProxyServer(const char* bindAddress) {
  u32 net = 0;
  if (bindAddress && sal::ParseIPv4(bindAddress, &net)) mBind = HostAddress(net);
}

UDPProxyServer::~UDPProxyServer() {
  while (!mForwardings.empty()) Drop(u32(mForwardings.size() - 1));
}

void UDPProxyServer::Drop(u32 index) {
  sal::SockClose(mForwardings[index].sourceFd);
  sal::SockClose(mForwardings[index].targetFd);
  mForwardings.erase(mForwardings.begin() + std::ptrdiff_t(index));
}

u32 UDPProxyServer::CountOwnedBy(u64 owner, u64 via) const {
  return u32(std::count_if(mForwardings.begin(), mForwardings.end(),
                           [&](const TForwarding& f) { return f.owner == owner && f.via == via; }));
}

u32 UDPProxyServer::CountFrom(u32 address, u64 via) const {
  return u32(std::count_if(mForwardings.begin(), mForwardings.end(),
                           [&](const TForwarding& f) { return f.source.address == address && f.via == via; }));
}

bool UDPProxyServer::Open(const SystemAddress& source, const SystemAddress& target, u32 idleMs, u64 owner, u16* sourcePort,
                          u16* targetPort, u64 via) {
  if (mLocked || mForwardings.size() >= mMaxForwardings || !source.IsAssigned() || !target.IsAssigned() || source == target)
    return false;
  TForwarding f;
  f.via = via;
  f.source = source;
  f.target = target;
  f.idleMs = idleMs ? idleMs : 600000;
  f.owner = owner;
  f.lastTraffic = Now();
  f.sourceFd = OpenPort(mBind, &f.sourcePort);
  f.targetFd = OpenPort(mBind, &f.targetPort);
  if (f.sourceFd < 0 || f.targetFd < 0) {
    if (f.sourceFd >= 0) sal::SockClose(f.sourceFd);
    if (f.targetFd >= 0) sal::SockClose(f.targetFd);
    return false;
  }
  mForwardings.push_back(f);
  if (sourcePort) *sourcePort = f.sourcePort;
  if (targetPort) *targetPort = f.targetPort;
  return true;
}

bool UDPProxyServer::Close(u16 sourcePort, u16 targetPort, u64 owner, u64 via) {
  for (u32 k = 0; k < mForwardings.size(); ++k)
    if (mForwardings[k].sourcePort == sourcePort && mForwardings[k].targetPort == targetPort && mForwardings[k].owner == owner &&
        mForwardings[k].via == via) {
      Drop(k);
      return true;
    }
  return false;
}

void UDPProxyServer::CloseOwnedBy(u64 owner, u64 via) {
  for (u32 k = u32(mForwardings.size()); k-- > 0;)
    if (mForwardings[k].owner == owner && mForwardings[k].via == via) Drop(k);
}

void UDPProxyServer::Pump() {
  const u64 now = Now();
  u8 buffer[2048];
  u32 moved = 0;
  for (u32 k = 0; k < mForwardings.size();) {
    TForwarding& f = mForwardings[k];
    // Each side's port hears only its own side; whatever else arrives is read and dropped.
    for (int side = 0; side < 2; ++side) {
      const int from = side ? f.targetFd : f.sourceFd;
      const int to = side ? f.sourceFd : f.targetFd;
      const SystemAddress& expected = side ? f.target : f.source;
      const SystemAddress& destination = side ? f.source : f.target;
      while (moved < kMaxDatagramsPerUpdate) {
        u32 address = 0;
        u16 port = 0;
        const int n = sal::SockRecvFrom(from, buffer, sizeof(buffer), &address, &port);
        if (n < 0) break;
        ++moved;
        if (SystemAddress(HostAddress(address), HostPort(port)) != expected) continue;
        f.lastTraffic = now;
        sal::SockSendTo(to, buffer, n, NetAddress(destination.address), NetPort(destination.port));
      }
    }
    if (now - f.lastTraffic < f.idleMs) {
      ++k;
      continue;
    }
    // The coordinator that asked counts it against its asker until told.
    if (f.via && GetRakPeerInterface()) {
      BitStream bs;
      Begin(bs, ID_UDP_PROXY_DROPPED_ON_SERVER);
      bs.Write(f.owner);
      bs.Write(f.sourcePort);
      bs.Write(f.targetPort);
      SendUnified(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, RakNetGUID(f.via), false);
    }
    Drop(k);
  }
}

// ---------------------------------------------------------------------------------------------
// The coordinator.

void UDPProxyCoordinator::AddServer(UDPProxyServer* server) {
  if (server && std::find(mServers.begin(), mServers.end(), server) == mServers.end()) mServers.push_back(server);
}

void UDPProxyCoordinator::RemoveServer(UDPProxyServer* server) {
  mServers.erase(std::remove(mServers.begin(), mServers.end(), server), mServers.end());
}

void UDPProxyCoordinator::OnClosedConnection(const SystemAddress&, RakNetGUID guid, PI2_LostConnectionReason) {
  mPending.erase(guid.g);
  auto remote = std::find(mRemote.begin(), mRemote.end(), guid.g);
  if (remote != mRemote.end()) {
    mRemote.erase(remote);
    if (mListener) mListener->OnServersChanged();
  }
  for (UDPProxyServer* s : mServers) s->CloseOwnedBy(guid.g);
  RakPeer* peer = GetRakPeerInterface();
  for (auto it = mRemoteOpen.begin(); it != mRemoteOpen.end();) {
    TRemoteOpen& r = it->second;
    if (r.server == guid.g && r.pending && peer && peer->IsConnected(AddressOrGUID(RakNetGUID(r.asker)))) {
      BitStream bs;
      Begin(bs, ID_UDP_PROXY_ALL_SERVERS_BUSY);
      bs.Write(r.target);
      SendUnified(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, RakNetGUID(r.asker), false);
    }
    if (r.asker == guid.g && !r.pending) CloseRemote(r.asker, r.server, r.sourcePort, r.targetPort);
    it = r.server == guid.g || r.asker == guid.g ? mRemoteOpen.erase(it) : std::next(it);
  }
}

u32 UDPProxyCoordinator::CountOwnedBy(u64 asker) const {
  u32 n = 0;
  for (UDPProxyServer* s : mServers) n += s->CountOwnedBy(asker);
  for (const auto& [request, r] : mRemoteOpen) n += r.asker == asker;
  return n;
}

u32 UDPProxyCoordinator::CountFrom(u32 address) const {
  u32 n = 0;
  for (UDPProxyServer* s : mServers) n += s->CountFrom(address);
  for (const auto& [request, r] : mRemoteOpen) n += r.askerAddress == address;
  return n;
}

void UDPProxyCoordinator::CloseRemote(u64 asker, u64 server, u16 sourcePort, u16 targetPort) {
  BitStream bs;
  Begin(bs, ID_UDP_PROXY_CLOSE_ON_SERVER);
  bs.Write(asker);
  bs.Write(sourcePort);
  bs.Write(targetPort);
  SendUnified(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, RakNetGUID(server), false);
}

void UDPProxyCoordinator::Granted(u64 asker, u64 target, const SystemAddress& proxy, u16 sourcePort, u16 targetPort) {
  BitStream done;
  Begin(done, ID_UDP_PROXY_FORWARDING_SUCCEEDED);
  done.Write(target);
  done.Write(proxy);
  done.Write(sourcePort);
  done.Write(targetPort);
  SendUnified(&done, HIGH_PRIORITY, RELIABLE_ORDERED, 0, RakNetGUID(asker), false);
  BitStream told;
  Begin(told, ID_UDP_PROXY_FORWARDING_NOTIFICATION);
  told.Write(asker);
  told.Write(proxy);
  told.Write(sourcePort);
  told.Write(targetPort);
  SendUnified(&told, HIGH_PRIORITY, RELIABLE_ORDERED, 0, RakNetGUID(target), false);
}

void UDPProxyCoordinator::Update() {
  const u64 now = GetTimeMS();
  for (auto it = mRemoteOpen.begin(); it != mRemoteOpen.end();) {
    if (!it->second.pending || now - it->second.started <= kLoginMs) {
      ++it;
      continue;
    }
    BitStream bs;
    Begin(bs, ID_UDP_PROXY_ALL_SERVERS_BUSY);
    bs.Write(it->second.target);
    SendUnified(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, RakNetGUID(it->second.asker), false);
    it = mRemoteOpen.erase(it);
  }
}

void UDPProxyCoordinator::OnServerAnswer(Packet* packet, u8 sub, BitStream& in) {
  RakPeer* peer = GetRakPeerInterface();
  if (!IsRemoteServer(packet->guid)) return;
  if (sub == ID_UDP_PROXY_DROPPED_ON_SERVER) {
    u64 owner = 0;
    u16 sourcePort = 0, targetPort = 0;
    if (!in.Read(owner) || !in.Read(sourcePort) || !in.Read(targetPort)) return;
    for (auto it = mRemoteOpen.begin(); it != mRemoteOpen.end(); ++it) {
      const TRemoteOpen& r = it->second;
      if (!r.pending && r.server == packet->guid.g && r.asker == owner && r.sourcePort == sourcePort && r.targetPort == targetPort) {
        mRemoteOpen.erase(it);
        return;
      }
    }
    return;
  }
  u32 request = 0;
  u8 ok = 0;
  u16 sourcePort = 0, targetPort = 0;
  if (!in.Read(request) || !in.Read(ok) || !in.Read(sourcePort) || !in.Read(targetPort)) return;
  auto it = mRemoteOpen.find(request);
  // A late answer finds nothing: what it opened ends after its idle time.
  if (it == mRemoteOpen.end() || it->second.server != packet->guid.g || !it->second.pending) return;
  TRemoteOpen& r = it->second;
  const bool bothHere = peer->IsConnected(AddressOrGUID(RakNetGUID(r.asker))) && peer->IsConnected(AddressOrGUID(RakNetGUID(r.target)));
  if (ok != 1 || !bothHere) {
    if (ok == 1) CloseRemote(r.asker, r.server, sourcePort, targetPort);
    if (bothHere) {
      BitStream bs;
      Begin(bs, ID_UDP_PROXY_ALL_SERVERS_BUSY);
      bs.Write(r.target);
      SendTo(*peer, bs, AddressOrGUID(RakNetGUID(r.asker)));
    }
    mRemoteOpen.erase(it);
    return;
  }
  r.pending = false;
  r.sourcePort = sourcePort;
  r.targetPort = targetPort;
  // The proxy's ports are on the address this coordinator reaches the server at.
  Granted(r.asker, r.target, SystemAddress(packet->systemAddress.address, 0), sourcePort, targetPort);
}

bool UDPProxyLoginProof(const std::string& secret, char role, const u8* nonce, const RakNetGUID& server,
                        const RakNetGUID& coordinator, u8* out) {
  u8 message[1 + 16 + 16];
  message[0] = u8(role);
  std::memcpy(message + 1, nonce, 16);
  for (u32 i = 0; i < 8; ++i) message[17 + i] = u8(server.g >> (8 * i));
  for (u32 i = 0; i < 8; ++i) message[25 + i] = u8(coordinator.g >> (8 * i));
  return !secret.empty() && sal::HmacSha256(secret.data(), u32(secret.size()), message, sizeof message, out);
}

bool UDPProxyCoordinator::IsRemoteServer(const RakNetGUID& guid) const {
  return std::find(mRemote.begin(), mRemote.end(), guid.g) != mRemote.end();
}

void UDPProxyCoordinator::OnLogin(Packet* packet, u8 sub, BitStream& in) {
  RakPeer* peer = GetRakPeerInterface();
  const u64 now = GetTimeMS();
  for (auto it = mPending.begin(); it != mPending.end();)
    it = now - it->second.started > kLoginMs ? mPending.erase(it) : std::next(it);
  if (sub == ID_UDP_PROXY_LOGIN_REQUEST_FROM_SERVER) {
    if (!mAccepting || mSecret.empty() || IsRemoteServer(packet->guid)) return;
    if (!mPending.count(packet->guid.g) && mPending.size() >= kMaxPendingLogins) return;
    TPendingLogin login;
    if (!sal::RandomBytes(login.nonce, sizeof login.nonce)) return;
    login.started = now;
    mPending[packet->guid.g] = login;
    BitStream bs;
    bs.Write(u8(ID_UDP_PROXY_GENERAL));
    bs.Write(u8(ID_UDP_PROXY_LOGIN_CHALLENGE));
    bs.Write(reinterpret_cast<const char*>(login.nonce), 16);
    SendUnified(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet->guid, false);
    return;
  }
  if (sub != ID_UDP_PROXY_LOGIN_PROOF) return;
  auto pending = mPending.find(packet->guid.g);
  u8 proof[32], expected[32], mine[32];
  if (pending == mPending.end() || !in.Read(reinterpret_cast<char*>(proof), 32)) return;
  const TPendingLogin login = pending->second;
  mPending.erase(pending);
  const bool good = UDPProxyLoginProof(mSecret, 'S', login.nonce, packet->guid, peer->GetMyGUID(), expected) &&
                    sal::SameBytes(proof, expected, 32) &&
                    UDPProxyLoginProof(mSecret, 'C', login.nonce, packet->guid, peer->GetMyGUID(), mine) &&
                    mRemote.size() < kMaxRemoteServers;
  BitStream bs;
  bs.Write(u8(ID_UDP_PROXY_GENERAL));
  bs.Write(u8(ID_UDP_PROXY_LOGIN_RESULT));
  bs.Write(u8(good ? 1 : 0));
  if (good) bs.Write(reinterpret_cast<const char*>(mine), 32);
  SendUnified(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet->guid, false);
  if (!good) return;
  mRemote.push_back(packet->guid.g);
  if (mListener) mListener->OnServersChanged();
}

bool UDPProxyServer::LoginToCoordinator(const RakNetGUID& coordinator, const std::string& secret) {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer || secret.empty() || !peer->IsConnected(AddressOrGUID(coordinator))) return false;
  mLogins[coordinator.g] = TLogin{secret, false};
  BitStream bs;
  bs.Write(u8(ID_UDP_PROXY_GENERAL));
  bs.Write(u8(ID_UDP_PROXY_LOGIN_REQUEST_FROM_SERVER));
  return SendUnified(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, coordinator, false) != 0;
}

bool UDPProxyServer::IsLoggedInto(const RakNetGUID& coordinator) const {
  auto it = mLogins.find(coordinator.g);
  return it != mLogins.end() && it->second.done;
}

bool UDPProxyServer::IsLoggingInto(const RakNetGUID& coordinator) const {
  auto it = mLogins.find(coordinator.g);
  return it != mLogins.end() && !it->second.done;
}

PluginReceiveResult UDPProxyServer::OnReceive(Packet* packet) {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer || !packet || packet->length < 2 || packet->data[0] != ID_UDP_PROXY_GENERAL || packet->wasGeneratedLocally)
    return RR_CONTINUE_PROCESSING;
  const u8 sub = packet->data[1];
  if (sub == ID_UDP_PROXY_OPEN_ON_SERVER || sub == ID_UDP_PROXY_CLOSE_ON_SERVER) {
    OnCoordinatorAsks(packet, sub);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  if (sub != ID_UDP_PROXY_LOGIN_CHALLENGE && sub != ID_UDP_PROXY_LOGIN_RESULT) return RR_CONTINUE_PROCESSING;
  auto login = mLogins.find(packet->guid.g);
  if (login == mLogins.end() || login->second.done) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  BitStream in(packet->data + 2, packet->length - 2, false);
  if (sub == ID_UDP_PROXY_LOGIN_CHALLENGE) {
    u8 nonce[16], proof[32];
    if (!in.Read(reinterpret_cast<char*>(nonce), 16)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
    if (!UDPProxyLoginProof(login->second.secret, 'S', nonce, peer->GetMyGUID(), packet->guid, proof))
      return RR_STOP_PROCESSING_AND_DEALLOCATE;
    std::memcpy(login->second.nonce, nonce, 16);
    login->second.challenged = true;
    BitStream bs;
    bs.Write(u8(ID_UDP_PROXY_GENERAL));
    bs.Write(u8(ID_UDP_PROXY_LOGIN_PROOF));
    bs.Write(reinterpret_cast<const char*>(proof), 32);
    SendUnified(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet->guid, false);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  u8 accepted = 0, theirs[32], expected[32];
  bool good = in.Read(accepted) && accepted == 1 && login->second.challenged &&
              in.Read(reinterpret_cast<char*>(theirs), 32) &&
              UDPProxyLoginProof(login->second.secret, 'C', login->second.nonce, peer->GetMyGUID(), packet->guid,
                                 expected) &&
              sal::SameBytes(theirs, expected, 32);
  if (good) login->second.done = true;
  else mLogins.erase(login);
  if (mLoginHandler) mLoginHandler->OnCoordinatorLogin(packet->guid, good);
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

void UDPProxyServer::OnCoordinatorAsks(Packet* packet, u8 sub) {
  // Only a coordinator this server proved itself to, and that proved itself back, is obeyed.
  if (!IsLoggedInto(packet->guid)) return;
  BitStream in(packet->data + 2, packet->length - 2, false);
  if (sub == ID_UDP_PROXY_CLOSE_ON_SERVER) {
    u64 owner = 0;
    u16 sourcePort = 0, targetPort = 0;
    if (!in.Read(owner) || !in.Read(sourcePort) || !in.Read(targetPort)) return;
    if (!sourcePort && !targetPort) CloseOwnedBy(owner, packet->guid.g);
    else Close(sourcePort, targetPort, owner, packet->guid.g);
    return;
  }
  u32 request = 0, idleMs = 0;
  u64 owner = 0;
  SystemAddress source, target;
  if (!in.Read(request) || !in.Read(source) || !in.Read(target) || !in.Read(idleMs) || !in.Read(owner)) return;
  u16 sourcePort = 0, targetPort = 0;
  const bool ok = Open(source, target, idleMs, owner, &sourcePort, &targetPort, packet->guid.g);
  BitStream bs;
  Begin(bs, ID_UDP_PROXY_OPENED_ON_SERVER);
  bs.Write(request);
  bs.Write(u8(ok ? 1 : 0));
  bs.Write(sourcePort);
  bs.Write(targetPort);
  SendUnified(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet->guid, false);
}

void UDPProxyServer::OnClosedConnection(const SystemAddress&, RakNetGUID guid, PI2_LostConnectionReason) {
  mLogins.erase(guid.g);
  for (u32 k = u32(mForwardings.size()); k-- > 0;)
    if (mForwardings[k].via == guid.g) Drop(k);
}

PluginReceiveResult UDPProxyCoordinator::OnReceive(Packet* packet) {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer || !packet || packet->length < 2 || packet->data[0] != ID_UDP_PROXY_GENERAL || packet->wasGeneratedLocally)
    return RR_CONTINUE_PROCESSING;
  // Only systems connected here are served, and each only for its own forwardings.
  if (!peer->IsConnected(AddressOrGUID(packet->guid))) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  const RakNetGUID asker = packet->guid;
  BitStream in(packet->data, packet->length, false);
  u8 id = 0, sub = 0;
  if (!in.Read(id) || !in.Read(sub)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  if (sub == ID_UDP_PROXY_LOGIN_REQUEST_FROM_SERVER || sub == ID_UDP_PROXY_LOGIN_PROOF) {
    OnLogin(packet, sub, in);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  // Answers meant for a proxy server on this peer go on to it.
  if (sub == ID_UDP_PROXY_LOGIN_CHALLENGE || sub == ID_UDP_PROXY_LOGIN_RESULT || sub == ID_UDP_PROXY_OPEN_ON_SERVER ||
      sub == ID_UDP_PROXY_CLOSE_ON_SERVER)
    return RR_CONTINUE_PROCESSING;
  if (sub == ID_UDP_PROXY_OPENED_ON_SERVER || sub == ID_UDP_PROXY_DROPPED_ON_SERVER) {
    OnServerAnswer(packet, sub, in);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  const auto cancelRemote = [&](bool all, u16 sourcePort, u16 targetPort) {
    for (auto it = mRemoteOpen.begin(); it != mRemoteOpen.end();) {
      const TRemoteOpen& r = it->second;
      if (r.asker != asker.g || (!all && (r.pending || r.sourcePort != sourcePort || r.targetPort != targetPort))) {
        ++it;
        continue;
      }
      if (!r.pending) CloseRemote(r.asker, r.server, r.sourcePort, r.targetPort);
      it = mRemoteOpen.erase(it);
      if (!all) return;
    }
  };
  if (sub == ID_UDP_PROXY_CANCEL_ALL) {
    for (UDPProxyServer* s : mServers) s->CloseOwnedBy(asker.g);
    cancelRemote(true, 0, 0);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  u64 target = 0;
  if (!in.Read(target)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  if (sub == ID_UDP_PROXY_CANCEL) {
    u16 sourcePort = 0, targetPort = 0;
    if (!in.Read(sourcePort) || !in.Read(targetPort)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
    for (UDPProxyServer* s : mServers)
      if (s->Close(sourcePort, targetPort, asker.g)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
    cancelRemote(false, sourcePort, targetPort);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  if (sub != ID_UDP_PROXY_FORWARDING_REQUEST) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  u32 idleMs = 0;
  u16 sourcePortHint = 0, targetPortHint = 0;
  if (!in.Read(idleMs) || !in.Read(sourcePortHint) || !in.Read(targetPortHint)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  auto answer = [&](u8 what) {
    BitStream bs;
    Begin(bs, what);
    bs.Write(target);
    SendTo(*peer, bs, AddressOrGUID(asker));
  };
  const SystemAddress targetSeen = peer->GetSystemAddressFromGuid(RakNetGUID(target));
  if (target == asker.g || !targetSeen.IsAssigned() || !peer->IsConnected(AddressOrGUID(RakNetGUID(target)))) {
    answer(ID_UDP_PROXY_RECIPIENT_GUID_NOT_CONNECTED_TO_COORDINATOR);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  if (mServers.empty() && mRemote.empty()) {
    answer(ID_UDP_PROXY_NO_SERVERS_ONLINE);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  if (CountOwnedBy(asker.g) >= kMaxForwardingsPerSystem || CountFrom(packet->systemAddress.address) >= kMaxForwardingsPerAddress) {
    answer(ID_UDP_PROXY_ALL_SERVERS_BUSY);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  // The addresses are the ones this coordinator sees, with the ports the client named where it did.
  SystemAddress source = packet->systemAddress, to = targetSeen;
  if (sourcePortHint != 0xFFFF && sourcePortHint) source.SetPort(sourcePortHint);
  if (targetPortHint != 0xFFFF && targetPortHint) to.SetPort(targetPortHint);
  answer(ID_UDP_PROXY_FORWARDING_TAKEN);
  for (UDPProxyServer* s : mServers) {
    u16 sourcePort = 0, targetPort = 0;
    if (!s->Open(source, to, idleMs, asker.g, &sourcePort, &targetPort)) continue;
    Granted(asker.g, target, s->GetAddress(), sourcePort, targetPort);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  // None here could: a server of another process, in turn, answers later.
  if (!mRemote.empty()) {
    TRemoteOpen r;
    r.asker = asker.g;
    r.askerAddress = packet->systemAddress.address;
    r.target = target;
    r.server = mRemote[mNextRemote++ % mRemote.size()];
    r.started = GetTimeMS();
    const u32 request = mNextRequest++;
    mRemoteOpen[request] = r;
    BitStream bs;
    Begin(bs, ID_UDP_PROXY_OPEN_ON_SERVER);
    bs.Write(request);
    bs.Write(source);
    bs.Write(to);
    bs.Write(idleMs);
    bs.Write(asker.g);
    SendTo(*peer, bs, AddressOrGUID(RakNetGUID(r.server)));
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  answer(ID_UDP_PROXY_ALL_SERVERS_BUSY);
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

}  // namespace qoz::com::kit
