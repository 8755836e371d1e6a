// Pings and statistics: the unconnected ping and its answers' budget, the intercept that serves
// them, ping figures, and the per-connection and total statistics.
#include "com/kit/RakPeerData.h"

namespace qoz::com::kit {

bool RakPeer::Ping(const char* host, u16 remotePort, bool onlyReplyOnAcceptingConnections, u32 connectionSocketIndex) {
  TData& d = *mData;
  if (!d.active || !host || connectionSocketIndex >= d.hosts.size()) return false;
  SystemAddress target;
  if (!Resolve(host, remotePort, target)) return false;
  TCommand command;
  command.kind = eCmd_Ping;
  command.target = AddressOrGUID(target);
  command.socket = connectionSocketIndex;
  command.flag = onlyReplyOnAcceptingConnections;
  d.Push(std::move(command));
  return true;
}

s32 RakPeer::TData::PingOf(const AddressOrGUID& target, s32 TView::*figure) const {
  std::lock_guard<std::mutex> hold(viewLock);
  const s32 k = FindView(target);
  return k < 0 || view[k].state != IS_CONNECTED ? -1 : view[k].*figure;
}

s32 RakPeer::GetLastPing(const AddressOrGUID& target) const { return mData->PingOf(target, &TView::lastPing); }

s32 RakPeer::GetAveragePing(const AddressOrGUID& target) const { return mData->PingOf(target, &TView::averagePing); }

s32 RakPeer::GetLowestPing(const AddressOrGUID& target) const { return mData->PingOf(target, &TView::lowestPing); }

s32 RakPeer::GetAveragePingAll() const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  s64 sum = 0;
  s32 n = 0;
  for (const TView& v : mData->view)
    if (v.state == IS_CONNECTED && v.averagePing >= 0) sum += v.averagePing, ++n;
  return n ? s32(sum / n) : -1;
}

bool RakPeer::GetStatistics(const AddressOrGUID& target, RakNetStatistics* out) const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  const s32 k = mData->FindView(target);
  if (k < 0 || mData->view[k].state != IS_CONNECTED || !out) return false;
  *out = mData->view[k].stats;
  return true;
}

bool RakPeer::GetConnectionScrambling(const AddressOrGUID& target) const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  const s32 k = mData->FindView(target);
  return k >= 0 && mData->view[k].remoteScrambles;
}

bool RakPeer::IsScramblingMessages() const { return mData->scramble; }

bool RakPeer::GetTotalStatistics(RakNetStatistics* out) const {
  if (!out || !mData->active) return false;
  RakNetStatistics sum;
  u32 n = 0;
  {
    std::lock_guard<std::mutex> hold(mData->viewLock);
    for (const TView& v : mData->view) {
      if (v.state != IS_CONNECTED) continue;
      const RakNetStatistics& s = v.stats;
      ++n;
      sum.bytesReceivedTotal += s.bytesReceivedTotal;
      sum.bytesSentTotal += s.bytesSentTotal;
      sum.userBytesSentTotal += s.userBytesSentTotal;
      sum.bytesResentTotal += s.bytesResentTotal;
      sum.bytesReceivedLastSecond += s.bytesReceivedLastSecond;
      sum.bytesSentLastSecond += s.bytesSentLastSecond;
      sum.bytesResentLastSecond += s.bytesResentLastSecond;
      sum.maxBytesReceivedPerSecond = std::max(sum.maxBytesReceivedPerSecond, s.maxBytesReceivedPerSecond);
      sum.maxBytesSentPerSecond = std::max(sum.maxBytesSentPerSecond, s.maxBytesSentPerSecond);
      sum.maxBytesResentPerSecond = std::max(sum.maxBytesResentPerSecond, s.maxBytesResentPerSecond);
      sum.packetLossTotal += s.packetLossTotal;
      sum.packetLossLastSecond += s.packetLossLastSecond;
      sum.messagesReceivedTotal += s.messagesReceivedTotal;
      sum.messagesSentTotal += s.messagesSentTotal;
      sum.messagesWaitingForAck += s.messagesWaitingForAck;
      sum.connectionSeconds = std::max(sum.connectionSeconds, s.connectionSeconds);
      sum.networkPing += s.networkPing;
      sum.gamePing += s.gamePing;
      sum.packetsLostTotal += s.packetsLostTotal;
    }
  }
  if (n) {
    sum.packetLossTotal /= float(n);
    sum.packetLossLastSecond /= float(n);
    sum.networkPing /= float(n);
    sum.gamePing /= float(n);
  }
  *out = sum;
  return true;
}

bool RakPeer::TData::TakePingToken(const ENetAddress& from, Time now) {
  // Every source and all of them together earn answers at a fixed rate, so the peer cannot be made
  // to flood a third party with pongs.
  const float elapsedTotal = float(now - pingTotalLast) / 1000.0f;
  pingTotalLast = now;
  pingTokensTotal = std::min(float(RakPeer::kPingAnswersTotal), pingTokensTotal + elapsedTotal * RakPeer::kPingAnswersTotal);
  if (pingTokensTotal < 1) return false;
  // Sources that fall on one slot share its rate: a slot handed to each newcomer with a full
  // allowance would let two sources taking turns on it be answered without bound.
  const u32 address = ToHostOrder(from.host);
  const u32 slot = (address * 2654435761u ^ from.port * 40503u) % kPingSources;
  TPingSource& s = pingSources[slot];
  s.tokens = std::min(float(RakPeer::kPingAnswersPerSource), s.tokens + float(now - s.last) / 1000.0f * RakPeer::kPingAnswersPerSource);
  s.last = now;
  if (s.tokens < 1) return false;
  s.tokens -= 1;
  pingTokensTotal -= 1;
  return true;
}

void RakPeer::TData::SendPendingPongs() {
  for (TPendingPong& owed : pendingPongs) {
    if (owed.socket >= hosts.size()) continue;
    ENetBuffer buffer;
    buffer.data = owed.bytes;
    buffer.dataLength = sizeof(owed.bytes);
    enet_socket_send(hosts[owed.socket]->socket, &owed.to, &buffer, 1);
    const SystemAddress to = FromEnet(owed.to);
    Tell([&](PluginInterface2* p) { p->OnDirectSocketSend(owed.bytes, u32(sizeof(owed.bytes)) * 8, to, Local(owed.socket)); });
  }
  pendingPongs.clear();
}

bool RakPeer::TData::Intercept(ENetHost* host) {
  const u8* bytes = host->receivedData;
  const u32 length = u32(host->receivedDataLength);
  u32 socket = 0;
  while (socket + 1 < hosts.size() && hosts[socket] != host) ++socket;
  if (threadPluginCount.load(std::memory_order_relaxed)) {
    const SystemAddress from = FromEnet(host->receivedAddress);
    Tell([&](PluginInterface2* p) { p->OnDirectSocketReceive(bytes, length * 8, from, Local(socket)); });
  }
  // Refusals go back to the sender within its bound.
  auto answer = [&](u8* data, u32 size) {
    if (!TakePingToken(host->receivedAddress, MonotonicMs())) return true;
    ENetBuffer buffer;
    buffer.data = data;
    buffer.dataLength = size;
    enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    const SystemAddress to = FromEnet(host->receivedAddress);
    Tell([&](PluginInterface2* p) { p->OnDirectSocketSend(data, size * 8, to, Local(socket)); });
    return true;
  };
  TPing ping;
  if (ReadPing(bytes, length, ping)) {
    if (ping.openConnectionsOnly) {
      u32 incomingCount = 0, used = 0;
      for (const TConn& c : conns)
        if (c.used) ++used, incomingCount += c.incoming ? 1 : 0;
      if (incomingCount >= maxIncoming.load() || used >= maxConnections) return true;
    }
    if (pendingPongs.size() >= RakPeer::kMaxPendingPongs || !TakePingToken(host->receivedAddress, MonotonicMs()))
      return true;
    TPendingPong owed;
    owed.socket = socket;
    owed.to = host->receivedAddress;
    TPong m;
    m.time = ping.time;
    m.socket = ping.socket;
    m.seen = FromEnet(host->receivedAddress);
    WritePong(m, owed.bytes);
    pendingPongs.push_back(owed);
    return true;
  }
  TPong pong;
  if (ReadPong(bytes, length, pong)) {
    Packet* packet = RakPeer::AllocatePacket(kPongPacketBytes);
    if (!packet) return true;
    std::memcpy(packet->data, bytes, kPongPacketBytes);
    packet->systemAddress = FromEnet(host->receivedAddress);
    // Only a connection binds a GUID to an address; a pong says nothing of its sender's.
    const s32 k = FindConnByAddress(packet->systemAddress);
    if (k >= 0 && conns[k].guidReceived) {
      packet->guid = conns[k].guid;
      packet->guid.systemIndex = u16(k);
      packet->systemAddress.systemIndex = u16(k);
    }
    Deliver(packet);
    return true;
  }
  u32 connectId = 0;
  if (ReadConnectWithOtherChecksum(bytes, length, checksum, connectId)) {
    u8 refusal[kRefusalBytes];
    WriteRefusal(connectId, refusal);
    return answer(refusal, sizeof(refusal));
  }
  if (ReadRefusal(bytes, length, connectId)) {
    // Only the attempt it names, from the address it went to.
    const SystemAddress from = FromEnet(host->receivedAddress);
    for (TConn& c : conns)
      if (c.used && !c.incoming && !c.enetConnected && c.peer && c.address == from && c.peer->connectID == connectId)
        c.refusedChecksum = true;
    return true;
  }
  const float loss = simLoss.load();
  if (loss > 0 && float(simRandom() % 100000) < loss * 100000.0f) return true;
  return false;
}

}  // namespace qoz::com::kit
