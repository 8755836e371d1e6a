#include "com/kit/NatPunchthrough.h"

#include <algorithm>

#include "com/kit/BitStream.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakPeer.h"

namespace qoz::com::kit {
namespace {

bool IsNatFailure(u8 id) {
  return id == ID_NAT_TARGET_NOT_CONNECTED || id == ID_NAT_TARGET_UNRESPONSIVE || id == ID_NAT_CONNECTION_TO_TARGET_LOST ||
         id == ID_NAT_ALREADY_IN_PROGRESS || id == ID_NAT_PUNCHTHROUGH_FAILED;
}

void SendGuidMessage(RakPeer& peer, u8 id, u64 guid, const RakNetGUID& to) {
  BitStream bs;
  bs.Write(id);
  bs.Write(guid);
  peer.Send(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(to), false);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The client.

bool NatPunchthroughClient::OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator) {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer || !target.IsAssigned() || target == peer->GetMyGUID() || !peer->IsConnected(AddressOrGUID(facilitator))) return false;
  mFacilitator = facilitator;
  SendGuidMessage(*peer, ID_NAT_PUNCHTHROUGH_REQUEST, target.g, peer->GetGuidFromSystemAddress(facilitator));
  const u64 now = GetTime();
  for (TRequest& r : mRequests)
    if (r.target == target) {
      r.sent = now;
      return true;
    }
  if (mRequests.size() >= kMaxPunches) mRequests.erase(mRequests.begin());
  mRequests.push_back({target, now});
  return true;
}

bool NatPunchthroughClient::SendConfigurationParallel() {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer || !peer->IsConnected(AddressOrGUID(mFacilitator))) return false;
  const u8 id = ID_NAT_CONFIGURATION_PARALLEL;
  return peer->Send(reinterpret_cast<const char*>(&id), 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(mFacilitator), false) != 0;
}

void NatPunchthroughClient::Push(u8 id, const RakNetGUID& guid, const SystemAddress& address, bool withGuid, u8 flag) {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer) return;
  BitStream bs;
  bs.Write(id);
  if (withGuid) bs.Write(guid.g);
  else bs.Write(flag);
  Packet* packet = RakPeer::AllocatePacket(bs.GetNumberOfBytesUsed());
  if (!packet) return;
  std::copy(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed(), packet->data);
  packet->guid = guid;
  packet->systemAddress = address;
  packet->wasGeneratedLocally = true;
  peer->PushBackPacket(packet, false);
}

void NatPunchthroughClient::Update() {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer) return;
  const u64 now = GetTime();
  for (size_t k = 0; k < mPunches.size();) {
    TPunch& p = mPunches[k];
    if (now - p.started >= kPunchMs) {
      const TPunch gone = p;
      mPunches.erase(mPunches.begin() + std::ptrdiff_t(k));
      Push(ID_NAT_PUNCHTHROUGH_FAILED, gone.guid, gone.address, true, 0);
      continue;
    }
    if (now - p.lastSent >= kPunchIntervalMs) {
      char host[32];
      p.address.ToString(false, host, sizeof(host));
      peer->Ping(host, p.address.GetPort(), false, 0);
      p.lastSent = now;
    }
    ++k;
  }
  for (size_t k = 0; k < mRequests.size();) {
    if (now - mRequests[k].sent >= kRequestMs) {
      const RakNetGUID target = mRequests[k].target;
      mRequests.erase(mRequests.begin() + std::ptrdiff_t(k));
      Push(ID_NAT_TARGET_UNRESPONSIVE, target, mFacilitator, true, 0);
      continue;
    }
    ++k;
  }
}

PluginReceiveResult NatPunchthroughClient::OnReceive(Packet* packet) {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer || !packet || !packet->length || packet->wasGeneratedLocally) return RR_CONTINUE_PROCESSING;
  const u8 id = packet->data[0];
  const bool fromFacilitator = mFacilitator.IsAssigned() && packet->systemAddress == mFacilitator;
  if (id == ID_NAT_CONNECT_AT_TIME) {
    if (!fromFacilitator) return RR_STOP_PROCESSING_AND_DEALLOCATE;
    BitStream in(packet->data, packet->length, false);
    u8 read = 0, asked = 0;
    u64 guid = 0;
    SystemAddress address;
    if (!in.Read(read) || !in.Read(guid) || !in.Read(address) || !in.Read(asked) || !address.IsAssigned() ||
        RakNetGUID(guid) == peer->GetMyGUID() || !RakNetGUID(guid).IsAssigned())
      return RR_STOP_PROCESSING_AND_DEALLOCATE;
    mRequests.erase(std::remove_if(mRequests.begin(), mRequests.end(), [&](const TRequest& r) { return r.target.g == guid; }),
                    mRequests.end());
    auto it = std::find_if(mPunches.begin(), mPunches.end(), [&](const TPunch& p) { return p.guid.g == guid; });
    if (it == mPunches.end()) {
      if (mPunches.size() >= kMaxPunches) return RR_STOP_PROCESSING_AND_DEALLOCATE;
      mPunches.push_back({});
      it = mPunches.end() - 1;
    }
    it->guid = RakNetGUID(guid);
    it->address = address;
    it->asked = asked != 0;
    it->started = GetTime();
    // The first datagram goes at the next update, at once for both sides.
    it->lastSent = it->started - kPunchIntervalMs;
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  if (IsNatFailure(id) || id == ID_NAT_PUNCHTHROUGH_SUCCEEDED) {
    // Only the facilitator speaks of punches; anyone else saying so is not heard.
    if (!fromFacilitator || id == ID_NAT_PUNCHTHROUGH_SUCCEEDED) return RR_STOP_PROCESSING_AND_DEALLOCATE;
    BitStream in(packet->data, packet->length, false);
    u8 read = 0;
    u64 guid = 0;
    if (!in.Read(read) || !in.Read(guid)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
    mRequests.erase(std::remove_if(mRequests.begin(), mRequests.end(), [&](const TRequest& r) { return r.target.g == guid; }),
                    mRequests.end());
    return RR_CONTINUE_PROCESSING;
  }
  if (id == ID_UNCONNECTED_PONG) {
    auto it = std::find_if(mPunches.begin(), mPunches.end(), [&](const TPunch& p) { return p.address == packet->systemAddress; });
    if (it == mPunches.end()) return RR_CONTINUE_PROCESSING;
    const TPunch done = *it;
    mPunches.erase(it);
    Push(ID_NAT_PUNCHTHROUGH_SUCCEEDED, done.guid, done.address, false, done.asked ? 1 : 0);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  return RR_CONTINUE_PROCESSING;
}

void NatPunchthroughClient::OnRakPeerShutdown() {
  mPunches.clear();
  mRequests.clear();
}

// ---------------------------------------------------------------------------------------------
// The facilitator.

bool NatPunchthroughServer::IsParallel(const RakNetGUID& guid) const {
  return std::find(mParallel.begin(), mParallel.end(), guid.g) != mParallel.end();
}

PluginReceiveResult NatPunchthroughServer::OnReceive(Packet* packet) {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer || !packet || !packet->length || packet->wasGeneratedLocally) return RR_CONTINUE_PROCESSING;
  const u8 id = packet->data[0];
  if (id != ID_NAT_PUNCHTHROUGH_REQUEST && id != ID_NAT_CONFIGURATION_PARALLEL) return RR_CONTINUE_PROCESSING;
  // Only systems connected here are served.
  if (!peer->IsConnected(AddressOrGUID(packet->guid))) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  if (id == ID_NAT_CONFIGURATION_PARALLEL) {
    if (!IsParallel(packet->guid)) {
      if (mParallel.size() >= kMaxInProgress) mParallel.erase(mParallel.begin());
      mParallel.push_back(packet->guid.g);
    }
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  BitStream in(packet->data, packet->length, false);
  u8 read = 0;
  u64 target = 0;
  if (!in.Read(read) || !in.Read(target)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  const RakNetGUID asker = packet->guid;
  const SystemAddress targetAddress = peer->GetSystemAddressFromGuid(RakNetGUID(target));
  if (target == asker.g || !targetAddress.IsAssigned() || !peer->IsConnected(AddressOrGUID(RakNetGUID(target)))) {
    SendGuidMessage(*peer, ID_NAT_TARGET_NOT_CONNECTED, target, asker);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  const u64 now = GetTime();
  mInProgress.erase(std::remove_if(mInProgress.begin(), mInProgress.end(), [&](const TInProgress& p) { return p.until <= now; }),
                    mInProgress.end());
  const u64 low = std::min(asker.g, target), high = std::max(asker.g, target);
  const bool busy = std::any_of(mInProgress.begin(), mInProgress.end(), [&](const TInProgress& p) { return p.a == low && p.b == high; });
  const u32 askerAddress = packet->systemAddress.address;
  u32 fromAddress = 0, towardsTarget = 0;
  for (const TInProgress& p : mInProgress)
    if (p.askerAddress == askerAddress) ++fromAddress, towardsTarget += p.target == target;
  if (busy || mInProgress.size() >= kMaxInProgress || fromAddress >= kMaxInProgressPerAddress ||
      towardsTarget >= kMaxInProgressPerAddressAndTarget) {
    SendGuidMessage(*peer, ID_NAT_ALREADY_IN_PROGRESS, target, asker);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  mInProgress.push_back({low, high, now + kInProgressMs, askerAddress, target});
  auto tell = [&](const RakNetGUID& to, u64 other, const SystemAddress& otherAddress, bool asked) {
    BitStream bs;
    bs.Write(u8(ID_NAT_CONNECT_AT_TIME));
    bs.Write(other);
    bs.Write(otherAddress);
    bs.Write(u8(asked ? 1 : 0));
    peer->Send(&bs, IMMEDIATE_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(to), false);
  };
  tell(RakNetGUID(target), asker.g, packet->systemAddress, false);
  tell(asker, target, targetAddress, true);
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

}  // namespace qoz::com::kit
