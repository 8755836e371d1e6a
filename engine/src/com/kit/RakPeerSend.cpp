// The send path: messages kept until acknowledged (and backed up for a GUID that went away), the
// GUID and keep-alive messages, and the queue that feeds ENet as its own drains.
#include "com/kit/RakPeerData.h"

namespace qoz::com::kit {

RakPeer::TData::~TData() {
  for (TIdTableData& entry : names) std::free(entry.name);
}

void RakPeer::TData::Keep(TConn& c, ENetPacket* packet, bool backup, u32 number) {
  if (packet->freeCallback) return;
  if (!c.track) {
    c.track = new TTrack;
    c.track->owner = this;
    c.track->address = c.address;
    c.track->local = Local(c.socket);
    c.track->guid = c.guid;
  }
  TKeep& keep = c.track->list.emplace_back();
  keep.packet = packet;
  keep.number = number;
  keep.backup = backup;
  keep.track = c.track;
  packet->userData = &keep;
  packet->freeCallback = OnKeptPacketFreed;
}

void RakPeer::TData::PurgeBackups(Time now) {
  const u32 lifetime = backupLifetimeMs.load();
  for (size_t k = 0; k < backups.size();) {
    if (now - backups[k].made >= lifetime) {
      backupBytes -= backups[k].backup->GetTotalBytes();
      backups.erase(backups.begin() + ptrdiff_t(k));
    } else {
      ++k;
    }
  }
}

void RakPeer::TData::RemoveBackup(u64 guid) {
  for (size_t k = 0; k < backups.size(); ++k)
    if (backups[k].backup->guid.g == guid) {
      backupBytes -= backups[k].backup->GetTotalBytes();
      backups.erase(backups.begin() + ptrdiff_t(k));
      return;
    }
}

void RakPeer::TData::EndTrack(TTrack* track, bool makeBackup, const RakNetGUID& guid) {
  if (!track && !makeBackup) return;
  auto backup = makeBackup ? std::make_unique<CBackupMsgsNotSend>(track ? track->guid : guid) : nullptr;
  const u32 maxBytes = backupBytesPerGuid.load(), maxMsgs = backupMsgsPerGuid.load();
  bool cut = false;
  std::deque<TKeep> none;
  for (TKeep& keep : track ? track->list : none) {
    if (keep.packet) {
      keep.packet->freeCallback = nullptr;
      keep.packet->userData = nullptr;
    }
    if (!backup || keep.acked || !keep.backup) continue;
    const u8* bytes = keep.packet ? keep.packet->data + 1 : keep.orphan.data();
    const u32 length = keep.packet ? u32(keep.packet->dataLength - 1) : u32(keep.orphan.size());
    // A backup holds a prefix of what was owed: later messages cannot be sent without the earlier.
    if (cut || backup->GetCount() >= maxMsgs || backup->GetTotalBytes() + length > maxBytes) {
      cut = true;
      continue;
    }
    backup->Append(bytes, length);
  }
  if (cut) Problem("backup cut to its bound", track->address, 0);
  delete track;
  if (backup && !backup->guid.IsAssigned()) return;
  if (!backup) return;
  const Time now = MonotonicMs();
  std::lock_guard<std::mutex> hold(backupLock);
  PurgeBackups(now);
  RemoveBackup(backup->guid.g);
  // The oldest backups make room: a remote that connects and drops again and again cannot make the
  // peer hold more than the bound.
  const u64 total = backupBytesTotal.load();
  const u32 count = backupCount.load();
  while (!backups.empty() && (backupBytes + backup->GetTotalBytes() > total || backups.size() >= count)) {
    backupBytes -= backups.front().backup->GetTotalBytes();
    backups.erase(backups.begin());
  }
  if (backup->GetTotalBytes() > total) return;
  backupBytes += backup->GetTotalBytes();
  if (backups.size() == backups.capacity()) backups.reserve(backups.empty() ? 16 : backups.capacity() * 2);
  backups.push_back({std::move(backup), now});
}

void RakPeer::TData::SendGuidMessage(TConn& c) {
  u8 bytes[kGuidMessageBytes];
  TGuidMessage m;
  m.guid = guid;
  m.flags = u8((checksum ? kFlagChecksum : 0) | (scramble ? kFlagScramble : 0));
  m.version = RakPeer::kVersion;
  WriteGuidMessage(m, bytes);
  ENetPacket* packet = enet_packet_create(bytes, sizeof(bytes), ENET_PACKET_FLAG_RELIABLE);
  if (packet && enet_peer_send(c.peer, 0, packet) < 0) enet_packet_destroy(packet);
  c.stats.bytesSentTotal += sizeof(bytes);
  c.secondSent += sizeof(bytes);
}

void RakPeer::TData::SendNoThreadMessage(TConn& c, Time now) {
  u8 bytes[kNoThreadMessageBytes];
  TNoThreadMessage m;
  m.time = now;
  m.echoed = c.remoteTime;
  m.heldMs = c.remoteTimeAt ? u32(std::min<Time>(now - c.remoteTimeAt, 0xFFFFFFFFu)) : 0;
  WriteNoThreadMessage(m, bytes);
  ENetPacket* packet = enet_packet_create(bytes, sizeof(bytes), ENET_PACKET_FLAG_RELIABLE);
  if (!packet) return;
  ++packet->referenceCount;
  QueueSend(c, packet, 0, RELIABLE_ORDERED, now);
  if (--packet->referenceCount == 0) enet_packet_destroy(packet);
}

void RakPeer::TData::QueueSend(TConn& c, ENetPacket* packet, u8 channel, u32 reliability, Time now) {
  const u32 extra = simPing.load();
  const u32 variance = simVariance.load();
  c.stats.bytesSentTotal += u32(packet->dataLength);
  c.secondSent += u32(packet->dataLength);
  ++c.stats.messagesSentTotal;
  const u32 number = c.messageNumber++;
  const bool telling = threadPluginCount.load(std::memory_order_relaxed) != 0;
  if (packet->flags & ENET_PACKET_FLAG_RELIABLE) {
    const bool backup = packet->dataLength > 1 && packet->data[0] == ID_USER_PACKET_GAME_MSG;
    if (backup || telling) Keep(c, packet, backup, number);
  }
  if (telling) {
    InternalPacket info;
    info.data = packet->data;
    info.dataBitLength = u32(std::min<size_t>(packet->dataLength, 0x1FFFFFFFu) * 8);
    info.reliability = PacketReliability(reliability);
    info.messageNumber = number;
    Tell([&](PluginInterface2* p) { p->OnInternalPacket(info, number, c.address, Local(c.socket), now, true); });
  }
  // The caller holds a reference: a packet ENet refuses is the caller's to free.
  if (!extra && !variance && c.delayed.empty() && c.enetQueued < kMaxEnetQueued) {
    if (staging) {
      if (c.staged.empty()) stagedSlots.push_back(u32(&c - conns.data()));
      ++packet->referenceCount;
      c.staged.push_back({now, packet, channel});
      c.stagedBytes += u32(packet->dataLength);
      ++c.enetQueued;
    } else if (enet_peer_send(c.peer, channel, packet) == 0) {
      ++c.enetQueued;
    }
    return;
  }
  Time release = now + extra + (variance ? simRandom() % (variance + 1) : 0);
  // Sends leave in order, whatever their drawn delays.
  if (!c.delayed.empty() && release < c.delayed.back().release) release = c.delayed.back().release;
  ++packet->referenceCount;
  c.delayed.push_back({release, packet, channel});
}

void RakPeer::TData::SendStaged(TConn& c) {
  for (TDelayed& staged : c.staged) {
    // A packet ENet refuses goes with the last reference, as an unstaged one would.
    if (c.peer) enet_peer_send(c.peer, staged.channel, staged.packet);
    if (--staged.packet->referenceCount == 0) enet_packet_destroy(staged.packet);
  }
  c.staged.clear();
  c.stagedBytes = 0;
}

// A connection's share of the pass leaves in one run of datagrams: ENet's flush takes its peers in
// turn, a datagram each, so one connection's several datagrams would otherwise each find the
// remote's network thread asleep again. What fits in one datagram waits for the service's flush
// with the others'.
void RakPeer::TData::FlushStaged() {
  for (u32 slot : stagedSlots) {
    TConn& c = conns[slot];
    if (c.staged.empty()) continue;
    const u32 mtu = c.peer && c.peer->mtu ? u32(c.peer->mtu) : u32(ENET_HOST_DEFAULT_MTU);
    const bool several = c.stagedBytes + kCommandOverheadBytes * u32(c.staged.size()) > mtu;
    SendStaged(c);
    if (several && c.peer) enet_host_flush(hosts[c.socket]);
  }
  stagedSlots.clear();
}

}  // namespace qoz::com::kit
