#include "com/kit/FullyConnectedMesh2.h"

#include "com/kit/MessageIdentifiers.h"

namespace qoz::com::kit {

bool FullyConnectedMesh2::AddParticipant(const RakNetGUID& guid, const SystemAddress& address) {
  RakPeer* peer = GetRakPeerInterface();
  if (!guid.IsAssigned() || (peer && guid == peer->GetMyGUID())) return false;
  for (TParticipant& p : mParticipants)
    if (p.guid == guid) {
      p.address = address;
      return true;
    }
  if (mParticipants.size() >= kMaxParticipants) return false;
  mParticipants.push_back({guid, address, 0});
  InformAll();
  return true;
}

void FullyConnectedMesh2::RemoveParticipant(const RakNetGUID& guid) {
  for (size_t i = 0; i < mParticipants.size(); ++i)
    if (mParticipants[i].guid == guid) {
      mParticipants.erase(mParticipants.begin() + long(i));
      InformAll();
      ElectHost();
      return;
    }
}

bool FullyConnectedMesh2::IsParticipant(const RakNetGUID& guid) const {
  for (const TParticipant& p : mParticipants)
    if (p.guid == guid) return true;
  return false;
}

void FullyConnectedMesh2::ResetHostCalculation() {
  mParticipants.clear();
  mHost = RakNetGUID();
  mStart = GetTimeMS();
  // Nobody's start is 0: a participant that has not told is told apart by it.
  if (mStart == 0) mStart = 1;
}

bool FullyConnectedMesh2::IsHostSystem() const {
  RakPeer* peer = GetRakPeerInterface();
  return peer && mHost == peer->GetMyGUID();
}

void FullyConnectedMesh2::Inform(const RakNetGUID& target) {
  BitStream bs;
  bs.Write(u8(ID_FCM2_INFORM_FCMGUID));
  const u64 now = GetTimeMS();
  bs.Write(u64(now > mStart ? now - mStart : 0));
  bs.Write(u16(mParticipants.size()));
  for (const TParticipant& p : mParticipants) {
    bs.Write(p.guid);
    bs.Write(p.address);
  }
  SendUnified(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target, false);
}

void FullyConnectedMesh2::InformAll() {
  mLastInform = GetTimeMS();
  for (const TParticipant& p : mParticipants) Inform(p.guid);
}

void FullyConnectedMesh2::ElectHost() {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer) return;
  const RakNetGUID self = peer->GetMyGUID();
  RakNetGUID best = self;
  u64 bestStart = mStart;
  bool anyKnown = mParticipants.empty() && mHost.IsAssigned();
  for (const TParticipant& p : mParticipants) {
    if (!p.start) continue;
    anyKnown = true;
    if (p.start < bestStart || (p.start == bestStart && p.guid < best)) {
      best = p.guid;
      bestStart = p.start;
    }
  }
  if (!anyKnown || best == mHost) return;
  mHost = best;
  Packet* packet = RakPeer::AllocatePacket(9);
  if (!packet) return;
  packet->data[0] = ID_FCM2_NEW_HOST;
  for (u32 i = 0; i < 8; ++i) packet->data[1 + i] = u8(best.g >> (8 * (7 - i)));
  packet->guid = best;
  packet->systemAddress = best == self ? peer->GetMyBoundAddress(0) : peer->GetSystemAddressFromGuid(best);
  packet->wasGeneratedLocally = true;
  peer->PushBackPacket(packet, false);
}

PluginReceiveResult FullyConnectedMesh2::OnReceive(Packet* packet) {
  if (!packet->length) return RR_CONTINUE_PROCESSING;
  const u8 id = packet->data[0];
  if (id == ID_FCM2_NEW_HOST) return packet->wasGeneratedLocally ? RR_CONTINUE_PROCESSING : RR_STOP_PROCESSING_AND_DEALLOCATE;
  if (id != ID_FCM2_INFORM_FCMGUID || packet->wasGeneratedLocally) return RR_CONTINUE_PROCESSING;
  TParticipant* sender = nullptr;
  for (TParticipant& p : mParticipants)
    if (p.guid == packet->guid) sender = &p;
  if (!sender) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  BitStream bs(packet->data + 1, packet->length - 1, false);
  u64 elapsed = 0;
  u16 n = 0;
  if (!bs.Read(elapsed) || !bs.Read(n) || n > kMaxParticipants ||
      u64(n) * (64 + BitStream::kSystemAddressBits) > bs.GetNumberOfUnreadBits())
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  const u64 now = GetTimeMS();
  // A start before this clock's zero is held at 1: the oldest still wins.
  sender->start = elapsed >= now ? 1 : now - elapsed;
  RakPeer* peer = GetRakPeerInterface();
  std::vector<std::pair<RakNetGUID, SystemAddress>> found;
  for (u16 i = 0; i < n; ++i) {
    RakNetGUID guid;
    SystemAddress address;
    if (!bs.Read(guid) || !bs.Read(address)) break;
    if (!guid.IsAssigned() || guid == peer->GetMyGUID() || IsParticipant(guid)) continue;
    found.emplace_back(guid, address);
    if (mConnectOnNew && peer->GetConnectionState(address) == IS_NOT_CONNECTED) {
      char host[32];
      address.ToString(false, host, sizeof host);
      peer->Connect(host, address.port, nullptr, 0);
    }
  }
  ElectHost();
  if (!found.empty() && mListener) mListener->OnNewRemoteParticipants(found);
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

void FullyConnectedMesh2::Update() {
  if (!mParticipants.empty() && GetTimeMS() - mLastInform >= kInformPeriodMs) InformAll();
}

void FullyConnectedMesh2::OnClosedConnection(const SystemAddress& address, RakNetGUID guid, PI2_LostConnectionReason reason) {
  (void)address, (void)reason;
  RemoveParticipant(guid);
}

}  // namespace qoz::com::kit
