// The room-server choice of the networking-kit back end: the candidates the content-delivery client
// lists, the ping of a few servers of each zone, the zone of the lowest average ping and, in it, the
// fullest server that still has room.
#include "Multiplayer/CMultiplayer_RakNet.h"

#include "com/kit/RakPeer.h"
#include "sal/clock.h"

namespace qoz::com {

using namespace kit;

float CMultiplayer_RakNet::LoadOf(s32 users, s32 capacity) {
  if (capacity <= 0) return 0.0f;
  return float(double(users) * 100.0 / double(capacity));
}

s32 CMultiplayer_RakNet::PingFrom(u64 nowMs, u64 sentMs) {
  // A pong claiming a time to come, or older than a day, is no measure.
  if (sentMs > nowMs) return 0;
  const u64 ping = nowMs - sentMs;
  return ping > 86400000u ? 86400000 : s32(ping);
}

bool CMultiplayer_RakNet::SortZoneAndPorcentaje(const TServer& a, const TServer& b) {
  if (a.zone != b.zone) return a.zone < b.zone;
  if (a.load != b.load) return a.load < b.load;
  if (a.address.port != b.address.port) return a.address.port < b.address.port;
  return a.address.address < b.address.address;
}

void CMultiplayer_RakNet::SortServers(dtl::vector<TServer>& list) {
  // A heap sort: bounded work whatever the order the list came in.
  const u32 n = list.size();
  const auto sift = [&](u32 root, u32 end) {
    while (2 * root + 1 < end) {
      u32 child = 2 * root + 1;
      if (child + 1 < end && SortZoneAndPorcentaje(list[child], list[child + 1])) ++child;
      if (!SortZoneAndPorcentaje(list[root], list[child])) return;
      const TServer t = list[root];
      list[root] = list[child];
      list[child] = t;
      root = child;
    }
  };
  for (u32 i = n / 2; i-- > 0;) sift(i, n);
  for (u32 end = n; end > 1; --end) {
    const TServer t = list[0];
    list[0] = list[end - 1];
    list[end - 1] = t;
    sift(0, end - 1);
  }
}

s32 CMultiplayer_RakNet::LowestPingZone(const dtl::vector<TServer>& pinged) {
  s32 best = -1;
  s64 bestAverage = 0;
  for (u32 i = 0; i < pinged.size();) {
    const s32 zone = pinged[i].zone;
    s64 sum = 0;
    s64 count = 0;
    for (; i < pinged.size() && pinged[i].zone == zone; ++i) {
      const TServer& s = pinged[i];
      if (s.pingSum == -1 || s.pingCount <= 0) continue;
      sum += s.pingSum / s.pingCount;
      ++count;
    }
    if (count == 0) continue;
    const s64 average = sum / count;
    if (best == -1 || average < bestAverage) {
      best = zone;
      bestAverage = average;
    }
  }
  return best;
}

s32 CMultiplayer_RakNet::PickServerInZone(const dtl::vector<TServer>& candidates, s32 zone, s32 maxUsers) {
  s32 roomy = -1, any = -1;
  for (u32 i = 0; i < candidates.size(); ++i) {
    const TServer& s = candidates[i];
    if (s.zone != zone) continue;
    if (s.users < maxUsers && (roomy == -1 || s.load > candidates[u32(roomy)].load)) roomy = s32(i);
    if (any == -1 || s.load < candidates[u32(any)].load) any = s32(i);
  }
  return roomy != -1 ? roomy : any;
}

void CMultiplayer_RakNet::OnCloudConnResults(CDNCloudClientPlugin* plugin, const std::vector<TCloudConnResult>& rows) {
  (void)plugin;
  if (mCdn) {
    const cloud::TBalanceConfig& balance = mCdn->GetBalanceConfig();
    mBalance.maxUsers = balance.minFill > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(balance.minFill);
    mBalance.serversPerZone = s32(balance.first > 64 ? 64 : balance.first);
    mBalance.answersPerServer = s32(balance.second > 100 ? 100 : balance.second);
  }
  dtl::vector<TServer> entries;
  for (const TCloudConnResult& row : rows) {
    if (entries.size() >= kMaxServers) break;
    TServer s;
    s.address = row.address;
    s.guid = row.guid;
    s.zone = s32(row.zone > 0x7FFFFFFFu ? 0x7FFFFFFFu : row.zone);
    s.capacity = s32(row.maxPlayers > 0x7FFFFFFFu ? 0x7FFFFFFFu : row.maxPlayers);
    s.users = s32(row.players > 0x7FFFFFFFu ? 0x7FFFFFFFu : row.players);
    // The row's fourth value says whether the server can take players (its UDP proxies); the fifth
    // marks a server out of the choice.
    s.available = s32(row.proxyServers > 0x7FFFFFFFu ? 0x7FFFFFFFu : row.proxyServers);
    s.mark = row.fifth != 0 ? 1 : 0;
    entries.push_back(s);
  }
  OnServerList(entries);
}

void CMultiplayer_RakNet::OnServerList(const dtl::vector<TServer>& entries) {
  if (mState == eState_WaitNatServerList) {
    if (!entries.empty()) SetState(eState_StartNatDetection);
    return;
  }
  if (mState != eState_WaitRoomsList) return;
  mCandidates.clear();
  mPinged.clear();
  for (const TServer& e : entries) {
    if (mCandidates.size() >= kMaxServers) break;
    if (e.mark != 0 || e.available == 0 || !e.address.IsAssigned()) continue;
    TServer s = e;
    s.pingSum = -1;
    s.pingCount = 0;
    s.load = LoadOf(s.users, s.capacity);
    mCandidates.push_back(s);
  }
  if (mCandidates.size() >= 2) SortServers(mCandidates);
  if (mCandidates.empty()) {
    UseCloudServer();
    return;
  }
  bool severalZones = false;
  for (const TServer& s : mCandidates) {
    s32 inZone = 0;
    for (const TServer& p : mPinged) inZone += p.zone == s.zone ? 1 : 0;
    if (inZone < mBalance.serversPerZone) mPinged.push_back(s);
    severalZones = severalZones || s.zone != mCandidates[0].zone;
  }
  if (mPinged.size() <= 1 || !severalZones) {
    mZone = mCandidates[0].zone;
    ChooseServerInZone();
    return;
  }
  PingServerList();
  mPingDeadline.Start(3000, 5);
  mPingRepeat.Start(100, 1);
  SetState(eState_PingServers);
}

void CMultiplayer_RakNet::PingServerList() {
  if (!mPeer) return;
  for (const TServer& s : mPinged) mPeer->Ping(s.address.ToString(false), s.address.port, false, 0);
}

void CMultiplayer_RakNet::ChooseZone() {
  s32 zone = LowestPingZone(mPinged);
  if (mDevelopZone != -1)
    for (const TServer& s : mCandidates)
      if (s.zone == mDevelopZone) zone = mDevelopZone;
  if (zone == -1) {
    UseCloudServer();
    return;
  }
  mZone = zone;
  ChooseServerInZone();
}

void CMultiplayer_RakNet::ChooseServerInZone() {
  const s32 index = PickServerInZone(mCandidates, mZone, mBalance.maxUsers);
  if (index < 0) {
    UseCloudServer();
    return;
  }
  const TServer& chosen = mCandidates[u32(index)];
  if (mCdn && chosen.guid == mCdn->GetTargetGuid()) {
    UseCloudServer();
    return;
  }
  mServerAddressText = chosen.address.ToString(false);
  mServerPort = chosen.address.port;
  mServerKnown = true;
  StopQuery();
  SetState(eState_Connect);
}

void CMultiplayer_RakNet::UseCloudServer() {
  if (mCdn) {
    mServerAddress = mCdn->GetTargetAddress();
    mServerGuid = mCdn->GetTargetGuid();
  }
  mServerAddressText = mServerAddress.ToString(false);
  mServerPort = mServerAddress.port;
  mServerKnown = true;
  StopQuery();
  if (mDevelopRun && mPeer && mServerGuid.IsAssigned())
    mPeer->SetTimeouts(mTimeOutConnections, mTimeOutConnectionsNoThread, mTimeOutConnectionsNoThread,
                       AddressOrGUID(mServerGuid));
  if (mLogOnlyServer && mLogger) mLogger->SetFilterAddress(mServerAddress);
  SetState(eState_Connected);
}

}  // namespace qoz::com
