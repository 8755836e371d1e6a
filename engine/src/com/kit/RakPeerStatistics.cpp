// Pings and statistics: the unconnected ping and its answers' budget, the intercept that serves
// them, ping figures, and the per-connection and total statistics.
#include "com/kit/RakPeerData.h"

#include <linux/filter.h>
#include <sys/socket.h>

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

void RakPeer::TData::CountPingRead(Time now) {
  RollPingWindow(now);
  if (++pingsInWindow <= RakPeer::kPingsReadPerWindow) return;
  // Past the window's share early: the arrivals a window, as this part of it shows them, tell how
  // many of every 2^k pings the system should keep; a new window starts with that.
  const u64 elapsed = std::max<u64>(1, now - pingWindowStart);
  const u64 arrivals = (u64(pingsInWindow) << pingShedShift) * RakPeer::kPingWindowMs / elapsed;
  u32 shift = pingShedShift;
  while (shift < kMaxPingShedShift && (arrivals >> shift) > RakPeer::kPingsReadPerWindow) ++shift;
  ShedPings(std::max(shift, pingShedShift + 1));
  pingWindowStart = now;
  pingsInWindow = 0;
}

u32 RakPeer::TData::RollPingWindow(Time now) {
  const Time over = now - pingWindowStart;
  if (over < RakPeer::kPingWindowMs) return u32(RakPeer::kPingWindowMs - over);
  // Under half the share read: twice as many pings kept would still be within it.
  if (pingShedShift && u64(pingsInWindow) * 2 <= RakPeer::kPingsReadPerWindow) ShedPings(pingShedShift - 1);
  pingWindowStart = now;
  pingsInWindow = 0;
  return RakPeer::kPingWindowMs;
}

void RakPeer::TData::ShedPings(u32 shift) {
  shift = std::min(shift, kMaxPingShedShift);
  if (shift == pingShedShift) return;
  pingShedShift = shift;
  // A socket filter sees the UDP header first: a datagram whose payload is a ping, whole (its
  // length, its id, its mark), is kept when the system's random number has its low bits clear;
  // anything else is always kept.
  u8 form[kPingBytes];
  WritePing(TPing{}, form);
  auto word = [&](u32 at) { return (u32(form[at]) << 24) | (u32(form[at + 1]) << 16) | (u32(form[at + 2]) << 8) | form[at + 3]; };
  constexpr u32 kUdpHeader = 8;
  const sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_LEN, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kUdpHeader + kPingBytes, 0, 14),
      BPF_STMT(BPF_LD | BPF_B | BPF_ABS, kUdpHeader),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ID_UNCONNECTED_PING, 1, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ID_UNCONNECTED_PING_OPEN_CONNECTIONS, 0, 11),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kUdpHeader + 11),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, word(11), 0, 9),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kUdpHeader + 15),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, word(15), 0, 7),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kUdpHeader + 19),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, word(19), 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kUdpHeader + 23),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, word(23), 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, u32(SKF_AD_OFF + SKF_AD_RANDOM)),
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, (1u << shift) - 1),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFu),
      BPF_STMT(BPF_RET | BPF_K, 0),
  };
  const sock_fprog program{u16(sizeof(code) / sizeof(code[0])), const_cast<sock_filter*>(code)};
  // The system reads an option's value as at least an int, even one it does not use.
  const int none = 0;
  for (ENetHost* host : hosts) {
    const int done = shift ? setsockopt(host->socket, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof(program))
                           : setsockopt(host->socket, SOL_SOCKET, SO_DETACH_FILTER, &none, sizeof(none));
    // Without the filter the pings are still read and refused past their budget, only at a cost.
    if (shift && done != 0 && !shedRefused) {
      shedRefused = true;
      std::fprintf(stderr, "[kit] the system refused the ping filter (%s): a ping flood is read in full\n", std::strerror(errno));
    }
  }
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
    CountPingRead(MonotonicMs());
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
  if (ReadConnect(bytes, length, checksum, connectId)) return !AdmitHandshake(host, connectId);
  return false;
}

// ENet gives a connect an ENet peer at once, and the peer stays taken until the sender acknowledges
// the answer or the time a connection has to send its GUID runs out: a sender that starts handshakes
// from many ports (or with many connect ids from one) and never finishes them could otherwise hold
// every ENet peer, and ENet would drop every newcomer's connect. So one address holds at most its
// share of connections in unfinished handshakes, and when no ENet peer is free the oldest unfinished
// handshake of the address holding the most gives way (a flood that starts again what it loses takes
// its own places).
bool RakPeer::TData::AdmitHandshake(ENetHost* host, u32 connectId) {
  const ENetAddress& from = host->receivedAddress;
  auto unfinished = [](const ENetPeer& peer) {
    return peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT && peer.data == nullptr;
  };
  u32 free = 0, fromSender = 0;
  for (size_t p = 0; p < host->peerCount; ++p) {
    const ENetPeer& peer = host->peers[p];
    if (peer.state == ENET_PEER_STATE_DISCONNECTED) {
      ++free;
      continue;
    }
    if (peer.address.host != from.host) continue;
    // A resend of a handshake ENet already holds: ENet answers it.
    if (peer.address.port == from.port && peer.connectID == connectId) return true;
    fromSender += unfinished(peer);
  }
  const u32 share = maxPerAddress.load();
  if (share && fromSender >= share) return false;
  if (free) return true;
  std::vector<u32> holders;
  for (size_t p = 0; p < host->peerCount; ++p)
    if (unfinished(host->peers[p])) holders.push_back(host->peers[p].address.host);
  if (holders.empty()) return true;
  std::sort(holders.begin(), holders.end());
  u32 most = holders[0], mostCount = 0;
  for (size_t k = 0; k < holders.size();) {
    size_t end = k;
    while (end < holders.size() && holders[end] == holders[k]) ++end;
    if (end - k > mostCount) most = holders[k], mostCount = u32(end - k);
    k = end;
  }
  // The oldest: its answer has waited longest for an acknowledgement.
  ENetPeer* oldest = nullptr;
  for (size_t p = 0; p < host->peerCount; ++p) {
    ENetPeer& peer = host->peers[p];
    if (!unfinished(peer) || peer.address.host != most) continue;
    if (!oldest || ENET_TIME_LESS(peer.earliestTimeout, oldest->earliestTimeout)) oldest = &peer;
  }
  if (oldest) enet_peer_reset(oldest);
  return true;
}

}  // namespace qoz::com::kit
