#include "com/kit/CloudServer.h"

#include <algorithm>

#include "com/kit/MessageIdentifiers.h"

namespace qoz::com::kit {

void CloudServer::AddQueryFilter(CloudServerQueryFilter* filter) {
  if (filter && std::find(mFilters.begin(), mFilters.end(), filter) == mFilters.end()) mFilters.push_back(filter);
}

void CloudServer::RemoveQueryFilter(CloudServerQueryFilter* filter) {
  mFilters.erase(std::remove(mFilters.begin(), mFilters.end(), filter), mFilters.end());
}

void CloudServer::SetBalanceConfig(u64 minFill, u32 serversPerZone, u32 pingsPerServer) {
  mMinFill = minFill, mServersPerZone = serversPerZone, mPingsPerServer = pingsPerServer;
}

void CloudServer::Clear() {
  mRows.clear();
  mRowsPerClient.clear();
  mRowCount = 0;
  mServers.clear();
}

bool CloudServer::AddServer(const SystemAddress& address, const RakNetGUID& guid) {
  RakPeer* peer = GetRakPeerInterface();
  if (!guid.IsAssigned() || (peer && guid == peer->GetMyGUID())) return false;
  for (TRemoteServer& s : mServers)
    if (s.guid == guid) {
      s.address = address;
      return true;
    }
  if (mServers.size() >= kMaxServers) return false;
  mServers.push_back({guid, address, 0});
  SendOwnRows(guid);
  return true;
}

void CloudServer::RemoveServer(const RakNetGUID& guid) {
  for (size_t i = 0; i < mServers.size(); ++i)
    if (mServers[i].guid == guid) {
      mServers.erase(mServers.begin() + long(i));
      DropRowsOf(guid.g);
      return;
    }
}

void CloudServer::RemoveAllServers() {
  for (const TRemoteServer& s : mServers) DropRowsOf(s.guid.g);
  mServers.clear();
}

const CloudServer::TRemoteServer* CloudServer::FindServer(const RakNetGUID& guid) const {
  for (const TRemoteServer& s : mServers)
    if (s.guid == guid) return &s;
  return nullptr;
}

void CloudServer::SendOwnRows(const RakNetGUID& target) {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer) return;
  const u64 self = peer->GetMyGUID().g;
  std::vector<std::pair<const CloudKey*, const TRow*>> own;
  for (const auto& k : mRows) {
    auto it = k.second.find(self);
    if (it != k.second.end()) own.push_back({&k.first, &it->second});
  }
  BitStream bs;
  bs.Write(u8(ID_CLOUD_SERVER_TO_SERVER_COMMAND));
  bs.Write(u8(1));
  bs.Write(mOwnAddress);
  bs.Write(u16(own.size()));
  for (const auto& r : own) {
    r.first->Serialize(&bs);
    bs.Write(u32(r.second->data.size()));
    if (!r.second->data.empty()) bs.Write(reinterpret_cast<const char*>(r.second->data.data()), u32(r.second->data.size()));
  }
  SendUnified(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target, false);
}

void CloudServer::SendOwnRowsToAll() {
  mLastResend = GetTimeMS();
  for (const TRemoteServer& s : mServers) SendOwnRows(s.guid);
}

void CloudServer::Update() {
  if (!mServers.empty() && GetTimeMS() - mLastResend >= kResendMs) SendOwnRowsToAll();
}

void CloudServer::DropRowsOf(u64 guid) {
  if (!mRowsPerClient.count(guid)) return;
  for (auto it = mRows.begin(); it != mRows.end();) {
    if (it->second.erase(guid)) --mRowCount;
    it = it->second.empty() ? mRows.erase(it) : std::next(it);
  }
  mRowsPerClient.erase(guid);
}

void CloudServer::ReadServerRows(Packet* packet, BitStream& bs) {
  TRemoteServer* server = nullptr;
  for (TRemoteServer& s : mServers)
    if (s.guid == packet->guid) server = &s;
  // Only a server the application added speaks for itself here; anyone else is a client.
  if (!server) return;
  u8 sub = 0;
  SystemAddress owner;
  u16 n = 0;
  if (!bs.Read(sub) || sub != 1 || !bs.Read(owner) || !bs.Read(n) || n > cloud::kMaxRowsPerClient) {
    ++server->counter;
    return;
  }
  std::vector<std::pair<CloudKey, std::vector<u8>>> rows;
  for (u16 i = 0; i < n; ++i) {
    CloudKey key;
    u32 bytes = 0;
    if (!key.Deserialize(&bs) || !bs.Read(bytes) || bytes > cloud::kMaxRowBytes ||
        u64(bytes) * 8 > bs.GetNumberOfUnreadBits()) {
      ++server->counter;
      return;
    }
    std::vector<u8> data(bytes);
    if (bytes && !bs.Read(reinterpret_cast<char*>(data.data()), bytes)) {
      ++server->counter;
      return;
    }
    rows.emplace_back(std::move(key), std::move(data));
  }
  DropRowsOf(packet->guid.g);
  for (const auto& r : rows) Store(packet->guid, owner, r.first, r.second.data(), u32(r.second.size()), false);
}

bool CloudServer::Store(RakNetGUID guid, const SystemAddress& address, const CloudKey& key, const u8* data,
                        u32 length, bool own) {
  if (length > cloud::kMaxRowBytes || key.primaryKey.size() > cloud::kMaxKeyChars) return false;
  TRows& rows = mRows[key];
  auto it = rows.find(guid.g);
  if (it == rows.end()) {
    u32& mine = mRowsPerClient[guid.g];
    // The server's own rows stand outside the whole's bound (their own bound still holds): clients
    // that filled the server cannot keep it from publishing itself.
    if (mine >= cloud::kMaxRowsPerClient || (!own && mRowCount >= cloud::kMaxRows)) {
      if (!mine) mRowsPerClient.erase(guid.g);
      if (rows.empty()) mRows.erase(key);
      return false;
    }
    ++mine;
    ++mRowCount;
    it = rows.emplace(guid.g, TRow()).first;
  }
  it->second.clientAddress = address;
  it->second.data.assign(data, data + length);
  return true;
}

void CloudServer::Release(RakNetGUID guid, const CloudKey& key) {
  auto rows = mRows.find(key);
  if (rows == mRows.end() || !rows->second.erase(guid.g)) return;
  if (rows->second.empty()) mRows.erase(rows);
  --mRowCount;
  auto mine = mRowsPerClient.find(guid.g);
  if (mine != mRowsPerClient.end() && --mine->second == 0) mRowsPerClient.erase(mine);
}

bool CloudServer::PostLocal(const CloudKey& key, const u8* data, u32 length) {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer) return false;
  for (CloudServerQueryFilter* f : mFilters)
    if (!f->OnPostRequest(peer->GetMyGUID(), mOwnAddress, key, length, data)) return false;
  if (!Store(peer->GetMyGUID(), mOwnAddress, key, data, length, true)) return false;
  SendOwnRowsToAll();
  return true;
}

void CloudServer::ReleaseLocal(const CloudKey& key) {
  if (RakPeer* peer = GetRakPeerInterface()) Release(peer->GetMyGUID(), key);
  SendOwnRowsToAll();
}

void CloudServer::WriteGetResponse(const CloudQuery& query, BitStream* bs) const {
  RakPeer* peer = GetRakPeerInterface();
  const RakNetGUID self = peer ? peer->GetMyGUID() : UNASSIGNED_RAKNET_GUID;
  std::vector<std::pair<const CloudKey*, std::pair<u64, const TRow*>>> found;
  // A key asked again adds nothing: a request naming one key 64 times would otherwise be answered
  // with 64 copies of its rows, past what a reader takes (kMaxRows).
  const u32 most = query.maxRowsToReturn && query.maxRowsToReturn < cloud::kMaxRows ? query.maxRowsToReturn
                                                                                    : cloud::kMaxRows;
  for (u32 k = 0; k < query.keys.size(); ++k) {
    const CloudKey& key = query.keys[k];
    if (std::find(query.keys.begin(), query.keys.begin() + k, key) != query.keys.begin() + k) continue;
    auto rows = mRows.find(key);
    if (rows == mRows.end()) continue;
    for (const auto& r : rows->second) {
      if (found.size() >= most) break;
      found.push_back({&rows->first, {r.first, &r.second}});
    }
  }
  bs->Write(u8(ID_CLOUD_GET_RESPONSE));
  query.Serialize(bs);
  bs->Write(u32(found.size()));
  for (const auto& f : found) {
    f.first->Serialize(bs);
    bs->Write(RakNetGUID(f.second.first));
    bs->Write(f.second.second->clientAddress);
    bs->Write(self);
    bs->Write(mOwnAddress);
    bs->Write(u32(f.second.second->data.size()));
    if (!f.second.second->data.empty())
      bs->Write(reinterpret_cast<const char*>(f.second.second->data.data()), u32(f.second.second->data.size()));
  }
}

void CloudServer::Answer(Packet* packet, u8 id) {
  const u8 body = id;
  SendUnified(reinterpret_cast<const char*>(&body), 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet->guid, false);
}

PluginReceiveResult CloudServer::OnReceive(Packet* packet) {
  if (!packet->length || packet->wasGeneratedLocally) return RR_CONTINUE_PROCESSING;
  const u8 id = packet->data[0];
  if (id != ID_CLOUD_POST_REQUEST && id != ID_CLOUD_RELEASE_REQUEST && id != ID_CLOUD_GET_REQUEST &&
      id != ID_BALANCE_CONFIG_REQUEST && id != ID_CLOUD_SERVER_TO_SERVER_COMMAND)
    return RR_CONTINUE_PROCESSING;
  BitStream bs(packet->data + 1, packet->length - 1, false);
  switch (id) {
    case ID_CLOUD_SERVER_TO_SERVER_COMMAND:
      ReadServerRows(packet, bs);
      break;
    case ID_CLOUD_POST_REQUEST: {
      CloudKey key;
      u32 bytes = 0;
      if (!key.Deserialize(&bs) || !bs.Read(bytes) || bytes > cloud::kMaxRowBytes ||
          u64(bytes) * 8 > bs.GetNumberOfUnreadBits())
        break;
      std::vector<u8> data(bytes);
      if (bytes && !bs.Read(reinterpret_cast<char*>(data.data()), bytes)) break;
      bool allowed = true;
      for (CloudServerQueryFilter* f : mFilters)
        allowed = allowed && f->OnPostRequest(packet->guid, packet->systemAddress, key, bytes, data.data());
      if (allowed) Store(packet->guid, packet->systemAddress, key, data.data(), bytes, false);
      break;
    }
    case ID_CLOUD_RELEASE_REQUEST: {
      u16 n = 0;
      if (!bs.Read(n) || n > cloud::kMaxKeysPerRequest) break;
      for (u16 i = 0; i < n; ++i) {
        CloudKey key;
        if (!key.Deserialize(&bs)) break;
        bool allowed = true;
        for (CloudServerQueryFilter* f : mFilters)
          allowed = allowed && f->OnReleaseRequest(packet->guid, packet->systemAddress, key);
        if (allowed) Release(packet->guid, key);
      }
      break;
    }
    case ID_CLOUD_GET_REQUEST: {
      CloudQuery query;
      if (!query.Deserialize(&bs)) break;
      bool allowed = true;
      for (CloudServerQueryFilter* f : mFilters)
        allowed = allowed && f->OnGetRequest(packet->guid, packet->systemAddress, query);
      if (!allowed) break;
      if (!mReady) {
        Answer(packet, ID_CLOUD_GET_RESPONSE_NOT_READY);
        break;
      }
      BitStream out;
      WriteGetResponse(query, &out);
      SendUnified(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet->guid, false);
      break;
    }
    case ID_BALANCE_CONFIG_REQUEST: {
      if (!mBalancing) {
        Answer(packet, ID_BALANCE_CONFIG_NOT_READY);
        break;
      }
      BitStream out;
      out.Write(u8(ID_BALANCE_CONFIG_RESPONSE));
      out.Write(mMinFill);
      out.Write(mServersPerZone);
      out.Write(mPingsPerServer);
      SendUnified(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet->guid, false);
      break;
    }
    default:
      break;
  }
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

void CloudServer::OnClosedConnection(const SystemAddress& address, RakNetGUID guid, PI2_LostConnectionReason reason) {
  (void)address, (void)reason;
  for (size_t i = 0; i < mServers.size(); ++i)
    if (mServers[i].guid == guid) {
      mServers.erase(mServers.begin() + long(i));
      break;
    }
  DropRowsOf(guid.g);
}

}  // namespace qoz::com::kit
