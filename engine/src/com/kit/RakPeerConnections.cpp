// The network thread's connections: finding and refreshing them, their attempts, the commands the
// main thread queues, ENet's events and what arrives on a connection.
#include "com/kit/RakPeerData.h"

namespace qoz::com::kit {

namespace peer_internal {
thread_local RakPeer::TData* tServing = nullptr;
// The peer whose Receive this thread runs, the innermost one.
thread_local RakPeer::TData* tReceiving = nullptr;

int ENET_CALLBACK InterceptHook(ENetHost* host, ENetEvent* event) {
  (void)event;
  return tServing && tServing->Intercept(host) ? 1 : 0;
}

void ENET_CALLBACK OnKeptPacketFreed(ENetPacket* packet) {
  TKeep* keep = static_cast<TKeep*>(packet->userData);
  if (!keep) return;
  TTrack* track = keep->track;
  keep->packet = nullptr;
  if (packet->flags & ENET_PACKET_FLAG_SENT) {
    keep->acked = true;
    const u32 number = keep->number;
    track->owner->Tell([&](PluginInterface2* p) { p->OnAck(number, track->address, track->local, GetTime()); });
    while (!track->list.empty() && track->list.front().acked) track->list.pop_front();
  } else if (keep->backup) {
    keep->orphan.assign(packet->data + 1, packet->data + packet->dataLength);
  }
}
}  // namespace peer_internal

void RakPeer::TData::Log(const char* text, const SystemAddress& address) const {
  if (logLevel.load() > 0) std::fprintf(stderr, "[kit] %s %s\n", text, address.ToString(true));
}

void RakPeer::TData::Problem(const char* text, const SystemAddress& address, u32 socket) {
  Log(text, address);
  Tell([&](PluginInterface2* p) { p->OnReliabilityLayerNotification(text, 0, address, Local(socket), true); });
}

void RakPeer::TData::DropFlooding(TConn& c) {
  const SystemAddress address = c.address;
  const RakNetGUID remote = c.guid;
  const bool reported = c.reported;
  const bool outgoing = !c.incoming;
  Problem("dropped: more data than the application reads", address, c.socket);
  c.peer->data = reinterpret_cast<void*>(uintptr_t(kRefused));
  enet_peer_disconnect(c.peer, ID_CONNECTION_LOST);
  c.peer = nullptr;
  FreeConn(c);
  if (reported) DeliverReport(ID_CONNECTION_LOST, address, remote);
  else if (outgoing) DeliverReport(ID_CONNECTION_ATTEMPT_FAILED, address, UNASSIGNED_RAKNET_GUID);
}

void RakPeer::TData::Deliver(Packet* packet) {
  waitingBytes += packet->length;
  if (tServing == this) {
    outbox.push_back(packet);
    return;
  }
  std::lock_guard<std::mutex> hold(incomingLock);
  incoming.push_back(packet);
  anyIncoming.store(true, std::memory_order_release);
  incomingArrived.notify_one();
}

void RakPeer::TData::FlushOutbox() {
  if (outbox.empty()) return;
  std::lock_guard<std::mutex> hold(incomingLock);
  incoming.insert(incoming.end(), outbox.begin(), outbox.end());
  anyIncoming.store(true, std::memory_order_release);
  incomingArrived.notify_one();
  outbox.clear();
}

void RakPeer::TData::DeliverReport(u8 id, const SystemAddress& address, const RakNetGUID& guid) {
  Packet* packet = RakPeer::AllocatePacket(1);
  if (!packet) return;
  packet->data[0] = id;
  packet->systemAddress = address;
  packet->guid = guid;
  packet->wasGeneratedLocally = true;
  Deliver(packet);
}

s32 RakPeer::TData::FindConnByAddress(const SystemAddress& address) const {
  for (u32 k = 0; k < conns.size(); ++k)
    if (conns[k].used && conns[k].address == address) return s32(k);
  return -1;
}

s32 RakPeer::TData::FindConnByGuid(const RakNetGUID& guid) const {
  for (u32 k = 0; k < conns.size(); ++k)
    if (conns[k].used && conns[k].guidReceived && conns[k].guid == guid) return s32(k);
  return -1;
}

s32 RakPeer::TData::FindConn(const AddressOrGUID& target) const {
  return target.rakNetGuid.IsAssigned() ? FindConnByGuid(target.rakNetGuid) : FindConnByAddress(target.systemAddress);
}

void RakPeer::TData::Refresh(u32 slot, Time now) {
  TConn& c = conns[slot];
  std::lock_guard<std::mutex> hold(viewLock);
  TView& v = view[slot];
  if (!c.used) {
    // A slot the main thread claimed for a connect not yet taken keeps its claim.
    if (v.state != IS_PENDING) v = TView();
    return;
  }
  // A close asked by the main thread stays visible until the thread has acted on it.
  if (v.state != IS_DISCONNECTING && v.state != IS_SILENTLY_DISCONNECTING) v.state = c.state;
  v.address = c.address;
  v.address.systemIndex = u16(slot);
  v.guid = c.guid;
  v.guid.systemIndex = u16(slot);
  v.remoteScrambles = c.remoteScrambles;
  v.socket = c.socket;
  v.connectionMs = c.connectionMs;
  v.noThreadMs = c.noThreadMs;
  if (c.peer && c.state == IS_CONNECTED) {
    v.lastPing = s32(c.peer->lastRoundTripTime);
    v.averagePing = s32(c.peer->roundTripTime);
    v.lowestPing = s32(c.peer->lowestRoundTripTime);
    c.stats.packetLossTotal = float(c.peer->packetLoss) / float(ENET_PEER_PACKET_LOSS_SCALE);
    c.stats.networkPing = float(c.peer->roundTripTime);
    c.stats.gamePing = c.gamePing;
    c.stats.connectionSeconds = u32((now - c.linked) / 1000);
    u32 waiting = 0;
    for (ENetListIterator it = enet_list_begin(&c.peer->sentReliableCommands); it != enet_list_end(&c.peer->sentReliableCommands);
         it = enet_list_next(it))
      if (++waiting >= 1u << 20) break;
    c.stats.messagesWaitingForAck = waiting;
  }
  v.stats = c.stats;
}

void RakPeer::TData::RefreshAll(Time now) {
  for (u32 k = 0; k < conns.size(); ++k) Refresh(k, now);
}

void RakPeer::TData::ApplyTimeouts(TConn& c) {
  if (!c.peer) return;
  const u32 maximum = c.connectionMs;
  const u32 minimum = std::min(c.ackMs, c.connectionMs);
  enet_peer_timeout(c.peer, kTimeoutLimit, minimum, maximum);
}

void RakPeer::TData::FreeConn(TConn& c) {
  for (TDelayed& delayed : c.delayed)
    if (--delayed.packet->referenceCount == 0) enet_packet_destroy(delayed.packet);
  c.delayed.clear();
  for (TDelayed& staged : c.staged)
    if (--staged.packet->referenceCount == 0) enet_packet_destroy(staged.packet);
  c.staged.clear();
  for (Packet* early : c.early) std::free(early);
  // What a reported connection still owed its remote becomes the backup of its GUID.
  EndTrack(c.track, c.reported && c.guidReceived, c.guid);
  c.track = nullptr;
  if (c.peer) c.peer->data = nullptr;
  const u32 slot = u32(&c - conns.data());
  c = TConn();
  std::lock_guard<std::mutex> hold(viewLock);
  view[slot] = TView();
}

void RakPeer::TData::DropSilently(TConn& c) {
  if (c.peer) {
    if (c.enetConnected) {
      c.peer->data = reinterpret_cast<void*>(uintptr_t(kRefused));
      enet_peer_disconnect(c.peer, kCrossedConnection);
    } else {
      c.peer->data = nullptr;
      enet_peer_reset(c.peer);
    }
    c.peer = nullptr;
  }
  FreeConn(c);
}

void RakPeer::TData::StartAttempt(TConn& c, Time now) {
  if (c.peer) {
    c.peer->data = nullptr;
    enet_peer_reset(c.peer);
    c.peer = nullptr;
  }
  const u32 slot = u32(&c - conns.data());
  if (c.attemptsLeft == 0) {
    const SystemAddress address = c.address;
    Log("connection attempt failed", address);
    FreeConn(c);
    DeliverReport(ID_CONNECTION_ATTEMPT_FAILED, address, UNASSIGNED_RAKNET_GUID);
    return;
  }
  --c.attemptsLeft;
  c.nextAttempt = now + c.attemptInterval;
  c.state = IS_CONNECTING;
  const ENetAddress target = ToEnet(c.address);
  c.peer = enet_host_connect(hosts[c.socket], &target, kOrderingChannels, 0);
  if (!c.peer) {
    c.attemptsLeft = 0;
    return;
  }
  c.peer->data = reinterpret_cast<void*>(uintptr_t(slot + 1));
  Refresh(slot, now);
}

void RakPeer::TData::HandleCommand(TCommand& command, Time now) {
  switch (command.kind) {
    case eCmd_Connect: {
      const u32 slot = command.slot;
      TConn& c = conns[slot];
      // An incoming connection from the same address still in its handshake does not stop the
      // attempt: the two cross, and the GUID messages settle which one stays.
      const s32 existing = FindConnByAddress(command.target.systemAddress);
      if (c.used || (existing >= 0 && (conns[existing].reported || !conns[existing].incoming))) {
        std::lock_guard<std::mutex> hold(viewLock);
        if (!c.used && view[slot].state == IS_PENDING) view[slot] = TView();
        break;
      }
      c = TConn();
      c.used = true;
      c.address = command.target.systemAddress;
      c.socket = command.socket;
      c.attemptsLeft = command.a;
      c.attemptInterval = command.b;
      c.connectionMs = command.c ? command.c : defConnectionMs.load();
      c.noThreadMs = defNoThreadMs;
      c.ackMs = defAckMs;
      c.noThreadActive = defNoThreadActive;
      c.created = now;
      c.state = IS_PENDING;
      StartAttempt(c, now);
      break;
    }
    case eCmd_Close: {
      const s32 k = FindConn(command.target);
      if (k < 0) break;
      TConn& c = conns[k];
      // What this pass sent before the close goes first.
      SendStaged(c);
      if (command.flag && c.peer && c.enetConnected) {
        // The notice follows what was already sent.
        for (TDelayed& delayed : c.delayed) {
          enet_peer_send(c.peer, delayed.channel, delayed.packet);
          if (--delayed.packet->referenceCount == 0) enet_packet_destroy(delayed.packet);
        }
        c.delayed.clear();
        enet_peer_disconnect_later(c.peer, ID_DISCONNECTION_NOTIFICATION);
        c.peer->data = reinterpret_cast<void*>(uintptr_t(kRefused));
        // What goes before the notice may still be acknowledged: the backup waits for ENet's end of
        // the link.
        if (c.track && c.reported) {
          c.track->closingPeer = c.peer;
          closing.push_back(c.track);
          c.track = nullptr;
        }
        c.peer = nullptr;
      } else if (c.peer) {
        c.peer->data = nullptr;
        enet_peer_reset(c.peer);
        c.peer = nullptr;
      }
      FreeConn(c);
      break;
    }
    case eCmd_Send: {
      ENetPacket* packet = command.packet;
      ++packet->referenceCount;
      if (command.flag) {
        const s32 except = command.target.IsUndefined() ? -1 : FindConn(command.target);
        bool first = true;
        for (u32 k = 0; k < conns.size(); ++k)
          if (conns[k].used && conns[k].state == IS_CONNECTED && s32(k) != except) {
            conns[k].stats.userBytesSentTotal += u32(packet->dataLength);
            // A reliable message is kept per connection until its acknowledgement: each connection
            // after the first gets its own packet.
            ENetPacket* own = packet;
            if (!first && (packet->flags & ENET_PACKET_FLAG_RELIABLE))
              own = enet_packet_create(packet->data, packet->dataLength, packet->flags);
            first = false;
            if (!own) continue;
            if (own != packet) ++own->referenceCount;
            QueueSend(conns[k], own, command.channel, command.reliability, now);
            if (own != packet && --own->referenceCount == 0) enet_packet_destroy(own);
          }
      } else {
        const s32 k = FindConn(command.target);
        if (k >= 0 && conns[k].state == IS_CONNECTED) {
          conns[k].stats.userBytesSentTotal += u32(packet->dataLength);
          QueueSend(conns[k], packet, command.channel, command.reliability, now);
        }
      }
      if (--packet->referenceCount == 0) enet_packet_destroy(packet);
      command.packet = nullptr;
      break;
    }
    case eCmd_Ping: {
      u8 bytes[kPingBytes];
      TPing m;
      m.openConnectionsOnly = command.flag;
      m.time = now;
      m.socket = u16(command.socket);
      WritePing(m, bytes);
      ENetBuffer buffer;
      buffer.data = bytes;
      buffer.dataLength = sizeof(bytes);
      const ENetAddress target = ToEnet(command.target.systemAddress);
      enet_socket_send(hosts[command.socket]->socket, &target, &buffer, 1);
      Tell([&](PluginInterface2* p) { p->OnDirectSocketSend(bytes, sizeof(bytes) * 8, command.target.systemAddress, Local(command.socket)); });
      break;
    }
    case eCmd_Timeouts: {
      auto apply = [&](TConn& c) {
        if (command.a) c.connectionMs = command.a;
        if (command.b) c.noThreadMs = command.b;
        if (command.c) c.ackMs = command.c;
        ApplyTimeouts(c);
      };
      if (command.target.IsUndefined()) {
        for (TConn& c : conns)
          if (c.used) apply(c);
      } else {
        const s32 k = FindConn(command.target);
        if (k >= 0) apply(conns[k]);
      }
      break;
    }
    case eCmd_NoThreadActive: {
      const s32 k = FindConn(command.target);
      if (k >= 0) conns[k].noThreadActive = command.flag;
      break;
    }
  }
}

void RakPeer::TData::HandleEvent(u32 socket, ENetEvent& event, Time now) {
  ENetPeer* peer = event.peer;
  const uintptr_t tag = reinterpret_cast<uintptr_t>(peer->data);
  if (tag == kRefused) {
    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
      peer->data = nullptr;
      for (size_t k = 0; k < closing.size(); ++k)
        if (closing[k]->closingPeer == peer) {
          TTrack* track = closing[k];
          closing.erase(closing.begin() + ptrdiff_t(k));
          EndTrack(track, true);
          break;
        }
    }
    return;
  }
  TConn* c = tag ? &conns[tag - 1] : nullptr;
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      if (c) {
        // Our own attempt reached the other side.
        c->enetConnected = true;
        c->linked = now;
        ApplyTimeouts(*c);
        SendGuidMessage(*c);
        break;
      }
      const u32 none = conns.size();
      const SystemAddress from = FromEnet(peer->address);
      const u32 perAddress = maxPerAddress.load();
      u32 free = none;
      bool room = false, crowded = false;
      for (int pass = 0; pass < 2 && !room && !crowded; ++pass) {
        u32 oldest = none;
        {
          u32 used = 0, incomingCount = 0, fromThere = 0;
          // The slot's view is claimed under the same hold as the search: a Connect on the main thread
          // takes the first view it sees free, and would otherwise take this slot until the next refresh.
          std::lock_guard<std::mutex> hold(viewLock);
          free = none;
          for (u32 k = 0; k < conns.size(); ++k) {
            const TConn& o = conns[k];
            if (o.used) {
              ++used;
              if (!o.incoming) continue;
              ++incomingCount;
              if (o.address.address == from.address) ++fromThere;
              if (!o.guidReceived && o.enetConnected && o.peer && (oldest == none || o.created < conns[oldest].created))
                oldest = k;
            } else if (free == none && view[k].state == IS_NOT_CONNECTED) {
              free = k;
            }
          }
          crowded = perAddress && fromThere >= perAddress;
          room = !crowded && free != none && used < maxConnections && incomingCount < maxIncoming.load();
          if (room) {
            view[free] = TView();
            view[free].state = IS_CONNECTING;
            view[free].address = from;
          }
        }
        if (room || crowded || pass > 0 || oldest == none) break;
        // Full: a connection that never named itself makes room, once: one of the address that holds
        // the most incoming connections, the oldest of those. However fast a flood from some
        // addresses opens again what it loses, it takes its own places, not a newcomer's that has yet
        // to send its GUID.
        {
          std::unordered_map<u32, u32>& held = heldByAddress;
          held.clear();
          for (const TConn& o : conns)
            if (o.used && o.incoming) ++held[o.address.address];
          u32 most = 0;
          oldest = none;
          for (u32 k = 0; k < conns.size(); ++k) {
            const TConn& o = conns[k];
            if (!o.used || !o.incoming || o.guidReceived || !o.enetConnected || !o.peer) continue;
            const u32 count = held[o.address.address];
            if (oldest == none || count > most || (count == most && o.created < conns[oldest].created)) {
              oldest = k;
              most = count;
            }
          }
        }
        TConn& gone = conns[oldest];
        // Its ENet peer is free at once: a flood that opens again every link it loses would
        // otherwise keep ENet's peers taken by links on their way out.
        gone.peer->data = nullptr;
        enet_peer_disconnect_now(gone.peer, ID_NO_FREE_INCOMING_CONNECTIONS);
        gone.peer = nullptr;
        Problem("dropped for a newcomer: no GUID message yet", gone.address, gone.socket);
        FreeConn(gone);
      }
      if (!room) {
        // Refused with the reason, and its ENet peer free at once (as for one that gives way).
        peer->data = nullptr;
        enet_peer_disconnect_now(peer, ID_NO_FREE_INCOMING_CONNECTIONS);
        Log(crowded ? "refused: too many connections from this address" : "refused: no free incoming connections", from);
        break;
      }
      TConn& n = conns[free];
      n = TConn();
      n.used = true;
      n.incoming = true;
      n.enetConnected = true;
      n.peer = peer;
      n.socket = socket;
      n.address = from;
      n.state = IS_CONNECTING;
      n.created = n.linked = now;
      n.connectionMs = defConnectionMs;
      n.noThreadMs = defNoThreadMs;
      n.ackMs = defAckMs;
      n.noThreadActive = defNoThreadActive;
      peer->data = reinterpret_cast<void*>(uintptr_t(free + 1));
      ApplyTimeouts(n);
      break;
    }
    case ENET_EVENT_TYPE_RECEIVE:
      if (c) HandleReceive(*c, event.packet, event.channelID, now);
      enet_packet_destroy(event.packet);
      break;
    case ENET_EVENT_TYPE_DISCONNECT: {
      peer->data = nullptr;
      if (!c) break;
      c->peer = nullptr;
      const SystemAddress address = c->address;
      const RakNetGUID remote = c->guid;
      if (c->reported) {
        Log(event.data == 0 ? "connection lost" : "disconnected", address);
        FreeConn(*c);
        DeliverReport(event.data == 0 || event.data == ID_CONNECTION_LOST ? ID_CONNECTION_LOST : ID_DISCONNECTION_NOTIFICATION,
                      address, remote);
      } else if (!c->incoming && IsRefusalCode(event.data)) {
        Log("refused", address);
        FreeConn(*c);
        DeliverReport(u8(event.data), address, UNASSIGNED_RAKNET_GUID);
      } else if (!c->incoming && !c->enetConnected) {
        // ENet gave this attempt up: the next one goes when its time comes.
      } else if (event.data == kCrossedConnection) {
        // The other side keeps the connection it opened to us (or we to it).
        FreeConn(*c);
      } else {
        const bool outgoing = !c->incoming;
        FreeConn(*c);
        if (outgoing) DeliverReport(ID_CONNECTION_ATTEMPT_FAILED, address, UNASSIGNED_RAKNET_GUID);
      }
      break;
    }
    default:
      break;
  }
}

Packet* RakPeer::TData::MakePacket(TConn& c, const u8* bytes, u32 length) {
  Packet* out = RakPeer::AllocatePacket(length);
  if (!out) return nullptr;
  std::memcpy(out->data, bytes, length);
  const u32 slot = u32(&c - conns.data());
  out->systemAddress = c.address;
  out->systemAddress.systemIndex = u16(slot);
  out->guid = c.guid;
  out->guid.systemIndex = u16(slot);
  return out;
}

void RakPeer::TData::HandleReceive(TConn& c, ENetPacket* packet, u8 channel, Time now) {
  const u8* bytes = packet->data;
  const u32 length = u32(packet->dataLength);
  c.stats.bytesReceivedTotal += length;
  c.secondReceived += length;
  ++c.stats.messagesReceivedTotal;
  if (threadPluginCount.load(std::memory_order_relaxed)) {
    InternalPacket info;
    info.data = bytes;
    info.dataBitLength = u32(std::min<u32>(length, 0x1FFFFFFFu) * 8);
    info.reliability = (packet->flags & ENET_PACKET_FLAG_RELIABLE) ? RELIABLE_ORDERED
                       : (packet->flags & ENET_PACKET_FLAG_UNSEQUENCED) ? UNRELIABLE : UNRELIABLE_SEQUENCED;
    info.messageNumber = c.stats.messagesReceivedTotal - 1;
    Tell([&](PluginInterface2* p) { p->OnInternalPacket(info, info.messageNumber, c.address, Local(c.socket), now, false); });
  }
  if (!c.guidReceived && channel != 0) {
    // The GUID message goes first on channel 0; another channel's reliable data may still overtake
    // it when it had to be sent again.
    if (length == 0 || IsLocalOnlyId(packet->data[0])) return;
    if (c.early.size() >= 256 || c.earlyBytes + length > kMaxEarlyBytes) return DropFlooding(c);
    c.earlyBytes += length;
    if (Packet* early = MakePacket(c, packet->data, length)) c.early.push_back(early);
    return;
  }
  if (!c.guidReceived) {
    auto refuse = [&](u32 code) {
      Problem("refused: no valid GUID message", c.address, c.socket);
      c.peer->data = reinterpret_cast<void*>(uintptr_t(kRefused));
      enet_peer_disconnect(c.peer, code);
      const bool outgoing = !c.incoming;
      const SystemAddress address = c.address;
      c.peer = nullptr;
      FreeConn(c);
      if (outgoing) DeliverReport(u8(code), address, UNASSIGNED_RAKNET_GUID);
    };
    TGuidMessage m;
    if (!ReadGuidMessage(bytes, length, m)) return refuse(ID_INCOMPATIBLE_PROTOCOL_VERSION);
    const RakNetGUID remote = m.guid;
    const u8 flags = m.flags;
    if (m.version != RakPeer::kVersion || ((flags & kFlagChecksum) != 0) != checksum || !remote.IsAssigned())
      return refuse(ID_INCOMPATIBLE_PROTOCOL_VERSION);
    // Two peers that connect to each other at once: both keep the connection the lower GUID opened
    // and drop the other without a word, so each ends with the same one.
    for (u32 k = 0; k < conns.size() && remote != guid; ++k) {
      TConn& other = conns[k];
      if (&other == &c || !other.used || other.address != c.address || other.incoming == c.incoming || other.reported) continue;
      if (other.guidReceived && other.guid != remote) continue;
      const RakNetGUID opener = c.incoming ? remote : guid;
      const RakNetGUID otherOpener = other.incoming ? remote : guid;
      if (opener < otherOpener) {
        DropSilently(other);
      } else {
        DropSilently(c);
        return;
      }
    }
    // One connection per GUID, ours included.
    if (remote == guid || FindConnByGuid(remote) >= 0) return refuse(ID_ALREADY_CONNECTED);
    c.guid = remote;
    c.guidReceived = true;
    c.remoteScrambles = (flags & kFlagScramble) != 0;
    c.state = IS_CONNECTED;
    c.reported = true;
    c.lastRemoteAlive = now;
    c.nextNoThreadSend = now;
    c.secondStart = now;
    if (c.incoming) SendGuidMessage(c);
    const u32 slot = u32(&c - conns.data());
    Refresh(slot, now);
    RakNetGUID g = c.guid;
    g.systemIndex = u16(slot);
    SystemAddress a = c.address;
    a.systemIndex = u16(slot);
    Log(c.incoming ? "new incoming connection" : "connection accepted", a);
    DeliverReport(c.incoming ? ID_NEW_INCOMING_CONNECTION : ID_CONNECTION_REQUEST_ACCEPTED, a, g);
    for (Packet* early : c.early) {
      early->guid = g;
      early->systemAddress = a;
      Deliver(early);
    }
    c.early.clear();
    return;
  }
  if (length == 0) return;
  if (bytes[0] == ID_CONNECTED_PONG_NOTHREAD) {
    TNoThreadMessage m;
    if (!ReadNoThreadMessage(bytes, length, m)) return;
    c.lastRemoteAlive = now;
    c.remoteTime = m.time;
    c.remoteTimeAt = now;
    const u64 echoed = m.echoed;
    const u32 held = m.heldMs;
    if (echoed && echoed <= now && now - echoed >= held) c.gamePing = float(now - echoed - held);
    return;
  }
  if (IsLocalOnlyId(bytes[0])) return Problem("dropped: an id only the peer makes", c.address, c.socket);
  // An application that does not read cannot be made to hold without bound: the connection whose
  // data would pass the limit is dropped instead.
  if (waitingBytes.load() + length > maxWaitingBytes.load()) return DropFlooding(c);
  if (Packet* out = MakePacket(c, bytes, length)) Deliver(out);
}

}  // namespace qoz::com::kit
