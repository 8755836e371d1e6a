#include "com/kit/CloudClient.h"

#include "com/kit/MessageIdentifiers.h"

namespace qoz::com::kit {

bool CloudClient::IsLocal(RakNetGUID target) const {
  RakPeer* peer = GetRakPeerInterface();
  return peer && mLocal && mLocal->GetRakPeerInterface() == peer && target == peer->GetMyGUID();
}

bool CloudClient::SendStream(const BitStream& bs, RakNetGUID target, PacketPriority priority) {
  return GetRakPeerInterface() && SendUnified(&bs, priority, RELIABLE_ORDERED, 0, target, false) != 0;
}

bool CloudClient::Post(const CloudKey& key, const u8* data, u32 length, RakNetGUID target) {
  if (length > cloud::kMaxRowBytes || key.primaryKey.size() > cloud::kMaxKeyChars) return false;
  if (IsLocal(target)) return mLocal->PostLocal(key, data, length);
  BitStream bs;
  bs.Write(u8(ID_CLOUD_POST_REQUEST));
  key.Serialize(&bs);
  bs.Write(length);
  if (length) bs.Write(reinterpret_cast<const char*>(data), length);
  return SendStream(bs, target, HIGH_PRIORITY);
}

bool CloudClient::Release(const std::vector<CloudKey>& keys, RakNetGUID target) {
  if (keys.size() > cloud::kMaxKeysPerRequest) return false;
  if (IsLocal(target)) {
    for (const CloudKey& k : keys) mLocal->ReleaseLocal(k);
    return true;
  }
  BitStream bs;
  bs.Write(u8(ID_CLOUD_RELEASE_REQUEST));
  bs.Write(u16(keys.size()));
  for (const CloudKey& k : keys) k.Serialize(&bs);
  return SendStream(bs, target, HIGH_PRIORITY);
}

bool CloudClient::Get(const CloudQuery& query, RakNetGUID target) {
  if (query.keys.size() > cloud::kMaxKeysPerRequest) return false;
  if (IsLocal(target)) {
    RakPeer* peer = GetRakPeerInterface();
    BitStream bs;
    mLocal->WriteGetResponse(query, &bs);
    Packet* packet = RakPeer::AllocatePacket(bs.GetNumberOfBytesUsed());
    if (!packet) return false;
    for (u32 i = 0; i < packet->length; ++i) packet->data[i] = bs.GetData()[i];
    packet->guid = peer->GetMyGUID();
    packet->systemAddress = mLocal->GetOwnAddress();
    peer->PushBackPacket(packet, false);
    return true;
  }
  BitStream bs;
  bs.Write(u8(ID_CLOUD_GET_REQUEST));
  query.Serialize(&bs);
  return SendStream(bs, target, HIGH_PRIORITY);
}

bool CloudClient::SendBalanceConfigRequest(RakNetGUID target) {
  BitStream bs;
  bs.Write(u8(ID_BALANCE_CONFIG_REQUEST));
  return SendStream(bs, target, HIGH_PRIORITY);
}

bool CloudClient::OnGetResponse(CloudQueryResult* result, Packet* packet) {
  if (!result) return false;
  if (!packet) {
    *result = CloudQueryResult();
    return false;
  }
  return cloud::ReadGetResponse(packet->data, packet->length, *result);
}

void CloudClient::DeallocateWithDefaultAllocator(CloudQueryResult* result) {
  if (result) *result = CloudQueryResult();
}

}  // namespace qoz::com::kit
